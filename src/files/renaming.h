// Renaming a file.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Renames a file in one step, never over an existing name. Raises 5, 53, 55, 58, 64,
// 68, 74 or 76.
void rename_file(ChannelTable& channels, std::string_view old_name, std::string_view new_name);

// Undoes the renaming of the listing to the backup (Platform::rename_back): the
// listing bears its name again and the backup's name is gone; where there was no
// listing, the backup is renamed to the listing's name. Raises what renaming does.
void rename_back(ChannelTable& channels, std::string_view backup_name,
                 std::string_view listing_name);

}  // namespace kestrune
