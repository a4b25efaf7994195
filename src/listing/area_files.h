// The files of an area's folder and the file an entry's name stands for, as the
// board's name rules see them: what --audit holds the entries against, and what
// --add-unlisted and --prune change them by.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kestrune {

class Platform;

// The files of the area's folder as DOS names them, in byte order: those a directory
// search finds (never hidden or system files or folders, never host names that are no
// 8.3 names), files.bbs and files.bak apart. Raises the RunError of a search the
// folder refuses.
std::set<std::string> area_files(Platform& platform, const std::string& prefix);

// The file of the folder an entry's name stands for, as DOS names it (PRESENT.ZIP and
// present.zip are one); empty for a name that can be no file of the folder (a
// wildcard, a folder of its own, a name the name rules refuse).
std::string file_named(Platform& platform, const std::string& prefix, std::string_view name);

}  // namespace kestrune
