// Deleting every file that matches a name.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Deletes every ordinary file matching the name (wildcards allowed in its last
// component). Raises 53 when nothing matches, 75 for a read-only match; matches
// deleted before a failure stay deleted.
void delete_matching(ChannelTable& channels, std::string_view name);

// Whether an ordinary file matches the name, by the directory search that deleting
// uses. Raises what the name rule raises, and the RunErrors of device faults.
bool any_file_matches(Platform& platform, std::string_view name);

}  // namespace kestrune
