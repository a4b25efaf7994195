#include "order/entry_order.h"

#include "order/key_ranks.h"
#include "order/rank_shell_sort.h"
#include "order/sort_key.h"

namespace kestrune {

// The diminishing-gap sort's result depends only on how the keys compare, so it
// runs on their ranks. Where no key is greater than the next one it exchanges
// nothing; where all keys differ its result is the one ascending order.
void order_entries(EntryTable& table) {
  const std::size_t n = table.count();
  auto& order = table.order();
  bool in_order = true;
  for (std::size_t i = 1; i < n && in_order; ++i)
    in_order = !key_greater(table.key(i - 1), table.key(i));
  if (in_order) {
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      order[i] = static_cast<std::uint32_t>(i);
    return;
  }

  // The order takes its memory only once the ranking and the sort have given
  // theirs back.
  KeyRanks ranks = rank_keys(table, table.workers());
  auto& entries = ranks.entries;
  if (ranks.distinct == n) {  // then a key's rank is its place
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      order[rank_of(entries[i])] = static_cast<std::uint32_t>(i);
    return;
  }
  shell_sort_ranks(entries, table.workers(), table.memory());
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = entry_of(entries[i]);
}

}  // namespace kestrune
