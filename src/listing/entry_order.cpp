#include "listing/entry_order.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrune {

bool key_greater(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return c > 0 || (c == 0 && a.size() > b.size());
}

void order_entries(EntryTable& table) {
  const std::size_t n = table.count();
  auto& order = table.order();
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  // The place of entries with equal keys depends on this exact sequence of
  // exchanges, so it stays as it is: gaps n/2, n/4, ... 1.
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::size_t i = 0; i + gap < n; ++i) {
      for (std::size_t j = i; key_greater(table.key(order[j]), table.key(order[j + gap]));) {
        std::swap(order[j], order[j + gap]);
        if (j < gap) break;
        j -= gap;
      }
    }
  }
}

}  // namespace kestrune
