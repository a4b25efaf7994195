// Sequential text output: the writing side of a TextChannel.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Opens a file for writing, creating it when missing; its old contents stay until
// the first write-out. Raises 76, 70, 75, 67 or 53.
FileHandle open_output_file(Platform& platform, std::string_view full_name);

// Thrown by a close whose new file did not take its name because the file it was to
// replace changed since it was read (PlatformStatus::changed_meanwhile): nothing
// failed, and the file is to be made again from what stands there now.
struct ReplacedFileChanged {};

// Writes out what the channel holds, moves to the end of the file, closes it and
// frees the number. Throws ReplacedFileChanged as above.
void close_output_channel(ChannelTable& channels, int number);

void select_output(ChannelTable& channels, int number);

// Tells the platform that the channel's next bytes are gathered from far apart
// (`Platform::expect_slow_gathering`); a number that is not open for output is passed
// over.
void expect_slow_gathering(const ChannelTable& channels, int number);

// Writes to the selected channel; a line end adds CR LF and clears the selection.
void write_to_selected(ChannelTable& channels, std::string_view text, bool line_end);

}  // namespace kestrune
