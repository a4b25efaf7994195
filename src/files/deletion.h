// Deleting every file that matches a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/channel_table.h"

namespace kestrune {

// Deletes every ordinary file matching the name (wildcards allowed in its last
// component). Raises 53 when nothing matches, 75 for a read-only match; matches
// deleted before a failure stay deleted.
void delete_matching(ChannelTable& channels, std::string_view name);

// Whether an ordinary file matches the name, by the directory search that deleting
// uses. Raises what the name rule raises, and the RunErrors of device faults.
bool any_file_matches(Platform& platform, std::string_view name);

// Checks before a deletion. Each raises what the name rule raises, and what the
// search of the deletion would for a refusal of the look-up.
// Whether the first name shows what deleting the second would take: a symbolic link
// to its file, or a mount point (Platform::alias_of).
NameAlias alias_of(Platform& platform, std::string_view name, std::string_view other);
// The host files the name could mean where they differ only in case; empty if one.
std::vector<std::string> case_twins(Platform& platform, std::string_view name);

}  // namespace kestrune
