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
  for (std::size_t i = 0; i < table.count; ++i)
    listing.write_line(table.slots[table.order[i]].text);
  for (std::size_t i = 0; i < table.count; ++i)
    table.slots[i].key.clear();
}

}  // namespace kestrune
