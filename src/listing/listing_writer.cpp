#include "listing/listing_writer.h"

#include <cstdint>
#include <span>

#include "listing/listing_output.h"
#include "listing/step_addresses.h"
#include "order/entry_order.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"

namespace kestrune {

namespace {

// Whether the texts in this order lie far apart: more than one step in eight goes
// elsewhere than to the next entry read. A listing sorted before, with the night's
// uploads among its entries, is gathered as it lies.
bool far_apart(std::span<const std::uint32_t> order) {
  std::size_t jumps = 0;
  for (std::size_t i = 1; i < order.size(); ++i)
    jumps += order[i] != order[i - 1] + 1;
  return jumps > order.size() / 8;
}

// The one walk of the writer, for any sink; the new listing's file, whose class is
// known here, is written to without a virtual call for each line.
template <class Lines>
void write_in_order(Runtime& rt, EntryTable& table, Lines& out) {
  rt.performing(at::WriterOrder);
  order_entries(table);
  stop_if_asked(rt);
  const auto& order = table.order();
  if (far_apart(order)) out.expect_slow_gathering();
  constexpr std::size_t kAhead = 16;
  StopPoint stop_point(rt);
  for (std::size_t i = 0; i < order.size(); ++i) {
    stop_point.pass();
    if (i + kAhead < order.size()) table.prefetch_entry(order[i + kAhead]);
    if (i + kAhead / 2 < order.size()) table.prefetch_text(order[i + kAhead / 2]);
    out.write_line(table.text(order[i]));
  }
  table.empty_keys();
}

}  // namespace

void order_and_write(Runtime& rt, EntryTable& table, ListingLines& out) {
  write_in_order(rt, table, out);
}

void order_and_write(Runtime& rt, EntryTable& table, int output) {
  ListingOutput listing(rt, output, at::WriterSelect, at::WriterWriteEntry);
  write_in_order(rt, table, listing);
}

}  // namespace kestrune
