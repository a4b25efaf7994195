#include "order/sort_key.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

std::string_view sort_key(std::string_view entry_line) {
  // A plain loop: find_first_of makes a library call for every byte.
  std::size_t n = 0;
  while (n < entry_line.size() && entry_line[n] != ' ' && entry_line[n] != '\t')
    ++n;
  return entry_line.substr(0, n);
}

bool key_greater(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return c > 0 || (c == 0 && a.size() > b.size());
}

}  // namespace kestrune
