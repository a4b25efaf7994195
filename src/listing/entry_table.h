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

// Entries 0 to count - 1, in the order they were read. The table grows with the
// listing.
struct EntryTable {
  std::vector<ListingEntry> slots;
  // The entry numbers in the order they are written, after ordering.
  std::vector<std::size_t> order;
  std::size_t count = 0;

  void start_listing() { count = 0; }
  bool empty() const { return count == 0; }
  // The entry read last; only when there is one.
  ListingEntry& current() { return slots[count - 1]; }
  ListingEntry& add_entry() {
    if (slots.size() <= count) slots.emplace_back();
    return slots[count++];
  }
};

}  // namespace kestrune
