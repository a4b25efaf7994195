// Sequential text input: the reading side of a TextChannel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/channel_table.h"

namespace kestrune {

struct Runtime;

// The longest line or item a read may deliver.
inline constexpr std::size_t kMaxReadLength = 32766;

// Opens an existing file for reading; raises 76, 70, 75 or 53.
FileHandle open_file_for_input(Platform& platform, std::string_view full_name);
void close_input_channel(Runtime& rt, TextChannel& channel);

// The next byte of the text, or nothing at its end (the end of the file or its
// first Ctrl-Z, which is never delivered).
std::optional<std::uint8_t> next_byte(Runtime& rt, TextChannel& channel);
// Hands the byte just delivered back.
inline void push_back(TextChannel& channel) {
  --channel.position;
}

// -1 when the text is used up, 0 otherwise.
int end_of_file(Runtime& rt, int number);
void read_line(Runtime& rt, int number, std::string& target);
void read_item(Runtime& rt, int number, std::string& target);

}  // namespace kestrune
