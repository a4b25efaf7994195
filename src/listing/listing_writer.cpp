#include "listing/listing_writer.h"

#include "listing/entry_order.h"
#include "listing/listing_output.h"
#include "listing/step_addresses.h"
#include "runtime/runtime.h"

namespace kestrune {

void order_and_write(Runtime& rt, EntryTable& table, int output) {
  rt.performing(at::WriterOrder);
  order_entries(table);
  ListingOutput listing(rt, output, at::WriterSelect, at::WriterWriteEntry);
  for (const std::uint32_t entry : table.order())
    listing.write_line(table.text(entry));
  table.empty_keys();
}

}  // namespace kestrune
