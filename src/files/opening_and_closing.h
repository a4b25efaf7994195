// Opening and closing TextChannels: `open_channel`, `close_channels`.
#pragma once

#include <initializer_list>
#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

inline constexpr int kDefaultRecordLength = -1;

// Opens the named file on the channel with every check of its arguments: the mode is
// a ChannelMode's number (1 input, 2 output); record length -1 for the 512-byte default.
void open_channel(ChannelTable& channels, std::string_view name, int number, int record_length,
                  int mode);
// The opens the program makes: the default record length, input or output.
void open_for_input(ChannelTable& channels, std::string_view name, int number);
void open_for_output(ChannelTable& channels, std::string_view name, int number);

// Holds the channel's file against every other run while it stays open; raises 70
// "Permission denied" when another run holds it.
void hold_for_this_run(ChannelTable& channels, int number);

// Closes the listed channels from the last to the first; numbers not open are passed
// over. Clears the selection.
void close_channels(ChannelTable& channels, std::initializer_list<int> numbers);
// Closes one channel if it is open.
void close_channel(ChannelTable& channels, int number);

}  // namespace kestrune
