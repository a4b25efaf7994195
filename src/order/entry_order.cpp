#include "order/entry_order.h"

#include "order/key_ranks.h"
#include "order/narrow_in_place.h"
#include "order/rank_shell_sort.h"
#include "order/sort_key.h"

namespace kestrune {

// The diminishing-gap sort's result depends only on how the keys compare, so it
// runs on their ranks. Where no key is greater than the next one it exchanges
// nothing; where all keys differ its result is the one ascending order.
//
// One room holds the ordering's work: the keys (two words an entry) while they are
// ranked, then the ranked entries in its first half, in the order of the keys, and
// in its second half in the order of the entries, each half in turn a layout of the
// Shell sort's passes; then the order, at its start, and the rest goes back.
void order_entries(EntryTable& table) {
  const std::size_t n = table.count();
  WorkerPool& workers = table.workers();
  bool in_order = true;
  for (std::size_t i = 1; i < n && in_order; ++i)
    in_order = !key_greater(table.key(i - 1), table.key(i));
  if (in_order) {
    auto* order = reinterpret_cast<std::uint32_t*>(table.ordering_room((n + 1) / 2).data());
    for (std::size_t i = 0; i < n; ++i)
      order[i] = static_cast<std::uint32_t>(i);
    table.take_order();
    return;
  }

  const std::span<std::uint64_t> room = table.ordering_room(2 * n);
  const KeyRanks ranks = rank_keys(table, workers, room);
  std::span<const RankedEntry> sorted = ranks.in_key_order;  // where all keys differ
  if (ranks.distinct != n) {
    const std::span<RankedEntry> by_entry = room.subspan(n);
    place_by_entry(ranks.in_key_order, by_entry, workers);
    sorted = shell_sort_ranks(by_entry, ranks.in_key_order, workers);
  }
  narrow_in_place<RankedEntry, std::uint32_t>(sorted.data(), room.data(), n, workers, entry_of);
  table.take_order();
}

}  // namespace kestrune
