// The entries of one listing, their sort keys and the order they are written in.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestrune {

struct ListingEntry {
  std::string text;  // the entry line, then CR LF and each continuation line
  std::string key;   // the leading run of the entry line without space or TAB
};

// Slot 0 is never an entry: it takes the continuation lines that stand before the
// first entry of a listing, and is never written. The table grows with the listing.
struct EntryTable {
  std::vector<ListingEntry> slots{1};
  // The slots in the order they are written, after ordering; order[0] is unused.
  std::vector<std::size_t> order{0};
  std::size_t count = 0;

  // A new listing begins: no entries, and no orphan lines left from the last one.
  void start_listing() {
    count = 0;
    slots[0].text.clear();
  }
  ListingEntry& current() { return slots[count]; }
  ListingEntry& add_entry() {
    ++count;
    if (slots.size() <= count) slots.emplace_back();
    return slots[count];
  }
};

}  // namespace kestrune
