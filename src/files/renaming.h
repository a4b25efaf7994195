// Renaming a file.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Renames a file in one step, never over an existing name. Raises 5, 53, 55, 58, 64,
// 68, 74 or 76.
void rename_file(ChannelTable& channels, std::string_view old_name, std::string_view new_name);

// Gives the listing's name back the bytes of the backup, keeping whatever another
// program put under that name since (Platform::merge_back). Raises what renaming does.
void merge_back(ChannelTable& channels, std::string_view backup_name,
                std::string_view listing_name);

}  // namespace kestrune
