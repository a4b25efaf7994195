// Renaming a file.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Renames a file in one step, never over an existing name. Raises 5, 53, 55, 58, 64,
// 68, 74 or 76.
void rename_file(ChannelTable& channels, std::string_view old_name, std::string_view new_name);

}  // namespace kestrune
