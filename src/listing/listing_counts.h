// What reading and ordering one listing found, counted the same way by a run and by
// a check: its entries, its header lines, and which of them do not keep their place;
// and the one sink that counts the header lines on their way.
#pragma once

#include <cstddef>
#include <string_view>

#include "listing/listing_output.h"
#include "listing/listing_reader.h"
#include "order/entry_table.h"

namespace kestrune {

struct ListingCounts {
  std::size_t entries = 0;
  std::size_t header_lines = 0;        // lines passed through, before the entries
  std::size_t moved_entries = 0;       // entries that do not keep their place
  std::size_t headers_moved = 0;       // header lines that stood after an entry
  bool lone_lf = false;                // a line kept an LF without CR as data
  std::size_t lone_lfs = 0;            // how many, each joining two lines into one
  std::size_t first_lone_lf_line = 0;  // the line (from 1) that kept the first of them
  // The line of the first header line that stood after an entry, where the reader
  // noted positions; 0 otherwise.
  std::size_t first_moved_header_line = 0;

  bool reordered() const { return moved_entries != 0 || headers_moved != 0; }

  // A pass-through line, met while the table holds the entries read before it.
  void count_pass_through(const EntryTable& table, const LinePositions* positions = nullptr) {
    ++header_lines;
    if (table.empty()) return;
    if (headers_moved++ == 0 && positions != nullptr) first_moved_header_line = positions->current;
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

// The pass-through lines on their way to `out`, each counted as it is met.
class CountedLines final : public ListingLines {
 public:
  CountedLines(ListingLines& out, const EntryTable& table, ListingCounts& counts,
               const LinePositions* positions = nullptr)
      : out_(out), table_(table), counts_(counts), positions_(positions) {}
  void write_line(std::string_view line) override {
    out_.write_line(line);
    counts_.count_pass_through(table_, positions_);
  }

 private:
  ListingLines& out_;
  const EntryTable& table_;
  ListingCounts& counts_;
  const LinePositions* positions_;
};

}  // namespace kestrune
