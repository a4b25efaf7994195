// An area's listing held against its folder: the entries that name no file of the
// folder, the files of the folder that no entry names, and the names listed twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/board_check.h"

namespace kestrune {

class Platform;

struct AuditFinding {
  enum class Kind : std::uint8_t {
    NoSuchFile,   // an entry names a file the folder does not hold
    NotListed,    // a file of the folder that no entry names
    ListedAgain,  // an entry names a file an entry before it names
  };
  Kind kind = Kind::NoSuchFile;
  std::string name;            // as the entry gives it, or the folder's file as DOS names it
  std::size_t line = 0;        // the entry's line; 0 for NotListed
  std::size_t first_line = 0;  // ListedAgain: the line of the entry before
  bool file_there = false;     // ListedAgain: the folder holds the file named
};

struct FolderAudit {
  std::vector<AuditFinding> findings;  // entries in their order, then files by name
  std::size_t files = 0;               // the folder's files, the listing and backup apart
};

// For an area the check has read with its entries' names: an entry names the file
// that the board's name rules make of the area prefix and its name (PRESENT.ZIP and
// present.zip are one), and the folder's files are those a directory search finds
// (never hidden or system files or folders), files.bbs and files.bak apart. Empty
// names (empty lines, lines that begin with a TAB) name nothing. Raises the RunError
// of a search the folder refuses.
FolderAudit audit_folder(Platform& platform, const AreaCheck& area);

}  // namespace kestrune
