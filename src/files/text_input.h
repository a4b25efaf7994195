// Sequential text input: the reading side of a TextChannel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Opens an existing file for reading; raises 76, 70, 75 or 53.
FileHandle open_input_file(Platform& platform, std::string_view full_name);
// Releases the file and frees the number.
void close_input_channel(ChannelTable& channels, int number);
// Whether the channel's file, renamed away from its name, has changed since it was
// opened (Platform::changed_since_opened); false for a number that is not open.
bool changed_since_opened(const ChannelTable& channels, int number);

// The input channel of that number: 52 when it is not open, `output_error` when
// it is open for output.
TextChannel& input_channel(const ChannelTable& channels, int number, std::uint16_t output_error);

// Asks for the file's bytes to be delivered from where the platform lays them in
// memory, where it does, rather than read block by block; only before anything was
// read. A line read in place then lies in `viewed_bytes`, which stay until the file
// is closed.
void want_view(TextChannel& channel);
// The bytes of the view being delivered from; empty when the channel reads blocks.
std::span<const std::uint8_t> viewed_bytes(const TextChannel& channel);

// The next byte of the text, or nothing at its end (the end of the file or its
// first Ctrl-Z, which is never delivered).
std::optional<std::uint8_t> next_byte(TextChannel& channel);
// Hands the byte just delivered back, so that the next `next_byte` delivers it again
// (one byte deep).
inline void unread_byte(TextChannel& channel) {
  --channel.position;
}

// Whether the text is used up: no further item or line can be read.
bool end_of_file(const ChannelTable& channels, int number);
bool end_of_file(TextChannel& channel);
// A line ends at CR or CR LF; a lone LF is kept as data (and noted in `kept_lone_lf`)
// unless the channel reads it as a line end too.
void read_line(const ChannelTable& channels, int number, std::string& target);
void read_line(TextChannel& channel, std::string& target);
// The same line, read where it lies in the transfer block when it lies whole there,
// else gathered in `spare`: valid until the channel is read again.
std::string_view read_line_in_place(TextChannel& channel, std::string& spare);
// An item ends at a comma, CR or CR LF, and at a lone LF where that ends lines.
void read_item(const ChannelTable& channels, int number, std::string& target);

}  // namespace kestrune
