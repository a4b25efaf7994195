// What reading and ordering one listing found, counted the same way by a run and by
// a check: its entries, its header lines, and which of them do not keep their place.
#pragma once

#include <cstddef>

#include "order/entry_table.h"

namespace kestrune {

struct ListingCounts {
  std::size_t entries = 0;
  std::size_t header_lines = 0;   // lines passed through, before the entries
  std::size_t moved_entries = 0;  // entries that do not keep their place
  std::size_t headers_moved = 0;  // header lines that stood after an entry
  bool lone_lf = false;           // a line kept an LF without CR as data

  bool reordered() const { return moved_entries != 0 || headers_moved != 0; }

  // A pass-through line, met while the table holds the entries read before it.
  void count_pass_through(const EntryTable& table) {
    ++header_lines;
    if (!table.empty()) ++headers_moved;
  }
  // The entries of the table, once it is ordered.
  void count_order(const EntryTable& table) {
    const auto& order = table.order();
    entries = order.size();
    moved_entries = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] != i) ++moved_entries;
  }
};

}  // namespace kestrune
