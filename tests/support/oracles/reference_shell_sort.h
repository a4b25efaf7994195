// The ordering of a listing's entries written out directly from the algorithm, for
// the tests and the fuzz targets to compare the program's ordering with. It is
// quadratic on some inputs: keep them small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrune::test {

// The diminishing-gap insertion sort on 1-based arrays: order[i] = i; gap = N,
// then halved and rounded down until it is 0; for each i from 1 to N - gap, j = i,
// and while key[j] is strictly greater than key[j + gap] exchange both the keys and
// the order numbers there and go back a gap, as long as j stays above 0.
// Returns the order numbers counted from 0: the entry written first, second ...
template <class Key, class Greater>
std::vector<std::uint32_t> reference_shell_sort(const std::vector<Key>& keys, Greater greater) {
  const std::size_t n = keys.size();
  std::vector<Key> key(n + 1);
  std::vector<std::uint32_t> order(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    key[i] = keys[i - 1];
    order[i] = static_cast<std::uint32_t>(i);
  }
  std::size_t gap = n;
  for (;;) {
    gap = gap / 2;
    if (gap == 0) break;
    for (std::size_t i = 1; i <= n - gap; ++i) {
      std::size_t j = i;
      for (;;) {
        const std::size_t k = j + gap;
        if (!greater(key[j], key[k])) break;
        std::swap(order[j], order[k]);
        std::swap(key[j], key[k]);
        if (j <= gap) break;  // j - gap would not be above 0
        j -= gap;
      }
    }
  }
  std::vector<std::uint32_t> result;
  result.reserve(n);
  for (std::size_t i = 1; i <= n; ++i)
    result.push_back(order[i] - 1);
  return result;
}

}  // namespace kestrune::test
