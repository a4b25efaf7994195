#include "listing/listing_writer.h"

#include "listing/listing_output.h"
#include "listing/step_addresses.h"
#include "order/entry_order.h"
#include "runtime/runtime.h"

namespace kestrune {

void order_and_write(Runtime& rt, EntryTable& table, int output) {
  rt.performing(at::WriterOrder);
  order_entries(table);
  ListingOutput listing(rt, output, at::WriterSelect, at::WriterWriteEntry);
  const auto& order = table.order();
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kAhead < order.size()) table.prefetch_entry(order[i + kAhead]);
    if (i + kAhead / 2 < order.size()) table.prefetch_text(order[i + kAhead / 2]);
    listing.write_line(table.text(order[i]));
  }
  table.empty_keys();
}

}  // namespace kestrune
