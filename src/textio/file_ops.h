// Deleting the files that match a name, and renaming a file.
#pragma once

#include <string_view>

namespace kestrune {

struct Runtime;

// Deletes every ordinary file matching the name (wildcards allowed in its last
// component). Raises 53 when nothing matches, 75 for a read-only match; matches
// deleted before a failure stay deleted.
void delete_matching(Runtime& rt, std::string_view name);

// Whether an ordinary file matches the name, by the directory search that deleting
// uses. Raises what the name rule raises, and the RunErrors of device faults.
bool any_file_matches(Runtime& rt, std::string_view name);

// Renames a file in one step, never over an existing name.
void rename_file(Runtime& rt, std::string_view old_name, std::string_view new_name);

}  // namespace kestrune
