// Sequential text output: the writing side of a TextChannel, and write_text.
#pragma once

#include <string_view>

#include "textio/channel_table.h"

namespace kestrune {

struct Runtime;

// Opens a file for writing, creating it when missing; its old contents stay until
// the first write-out. Raises 76, 70, 75, 67 or 53.
FileHandle open_file_for_output(Platform& platform, std::string_view full_name);

// Writes out what the channel holds, moves to the end of the file and closes it.
void close_output_channel(Runtime& rt, TextChannel& channel);

void select_output(Runtime& rt, int number);

// To the selected channel, or to the console when none is selected; a line end
// adds CR LF and clears the selection.
void write_text(Runtime& rt, std::string_view text, bool line_end);

}  // namespace kestrune
