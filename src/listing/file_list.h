// The board's file list (--all-files): after the last area, one listing of every
// area in the order of the control file, a header line naming each area before its
// listing as the run left it; with --new-files only the entries whose file is at most
// so many days old. It is written as a listing is: CR LF, and under its name only
// once it is whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

struct Runtime;

inline constexpr int kFileListChannel = 4;      // the file list being written
inline constexpr int kFileListAreaChannel = 5;  // an area's listing being read for it

// The header line of an area in the file list: " Files of c:\bbs\utils\".
std::string file_list_header(const std::string& prefix);

// Whether a name on the board may take the file list: no listing, backup or control
// file, which the list would replace.
bool may_be_file_list(std::string_view name);

// Writes the file list of the areas to the file that the run's settings name.
// Raises the RunError of a failing step (performed at the file list's addresses); the
// file list then never takes its name.
void write_file_list(Runtime& rt, const std::vector<std::string>& prefixes);

// Days from `from` to `to` (negative where `to` comes first).
long days_between(const DosDate& from, const DosDate& to);

// Whether the entry named `name` in the area is listed under --new-files: its file is
// there and at most the settings' number of days old on `today`. Always, without
// --new-files.
bool listed_as_new(Runtime& rt, const std::string& prefix, std::string_view name,
                   const DosDate& today);

}  // namespace kestrune
