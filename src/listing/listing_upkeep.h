// Listing upkeep: between reading an area's listing and ordering it, the entries
// whose file is not in the area's folder are left out (--prune) and an entry is added
// for each file of the folder that no entry names (--add-unlisted). A run and a check
// both pass the entries through here, so that --check and --diff show what the run
// does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "listing/listing_reader.h"
#include "listing/run_observer.h"
#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

struct PrunedEntry {
  std::string name;      // as the entry gives it
  std::size_t line = 0;  // in the listing read; 0 where lines were not counted
};

// What the upkeep changed in one area's entries.
struct ListingUpkeep {
  std::vector<PrunedEntry> pruned;  // in the order read
  std::vector<std::string> added;   // the files, as DOS names them, in byte order
  // --prune: the entries left in place because the folder holds no file at all (a
  // CD-ROM not mounted, a folder moved); 0 when nothing was held back.
  std::size_t held_back = 0;

  bool changed() const { return !pruned.empty() || !added.empty(); }
};

// Applies the run's --prune and --add-unlisted to the entries just read from the
// area's listing (their lines in `positions`, where counted). Files that cannot be
// read get no entry, and archives that give no description the placeholder; each such
// file, and a pruning held back, is named in a warning. Raises the RunError of a
// search the folder refuses; stops between files where the run is asked to.
ListingUpkeep keep_up_listing(Runtime& rt, const AreaNames& names, EntryTable& table,
                              const LinePositions* positions);

// "c:\bbs\utils\files.bbs:7: LIST90.ZIP left out: no such file in c:\bbs\utils\"
std::string pruned_line(const AreaNames& names, const PrunedEntry& entry);
// "c:\bbs\utils\files.bbs: NEWUTIL.ZIP added, with its FILE_ID.DIZ"
std::string added_line(const AreaNames& names, const std::string& file);

}  // namespace kestrune
