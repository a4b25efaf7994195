// A table made into a narrower one in the same memory, so that the ordering's
// steps need no fresh memory for their results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "order/worker_pool.h"

namespace kestrune {

// Element i of `to` made from element i of `from`, for each i below n. `to` starts
// where `from` does or before it, and its elements take at most half the bytes of
// `from`'s, so element i is written over bytes of elements below i only. The first
// ones are made on this thread in turn; then each stretch as long as all before it
// is shared among the threads, since the bytes it writes over are all of elements
// already made. (The bytes are copied, not read through pointers of both types.)
template <class From, class To, class Make>
void narrow_in_place(const void* from, void* to, std::size_t n, WorkerPool& workers, Make make) {
  static_assert(2 * sizeof(To) <= sizeof(From));
  const auto* source = static_cast<const unsigned char*>(from);
  auto* target = static_cast<unsigned char*>(to);
  const auto make_range = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      From element;
      std::memcpy(&element, source + i * sizeof(From), sizeof(From));
      const To made = make(element);
      std::memcpy(target + i * sizeof(To), &made, sizeof(To));
    }
  };
  // A copy is quick: a part of fewer elements costs the threads more than it gains.
  constexpr std::size_t kFirstOnThisThread = 65536;
  constexpr std::size_t kLeastInAPart = 16384;
  std::size_t done = std::min(n, kFirstOnThisThread);
  make_range(0, done);
  while (done < n) {
    const std::size_t first = done;
    const std::size_t last = std::min(n, 2 * done);
    const std::size_t parts = std::max<std::size_t>(
        1, std::min(workers.parts_for(last - first), (last - first) / kLeastInAPart));
    workers.run(parts, [&](std::size_t part) {
      const std::size_t length = last - first;
      make_range(first + length * part / parts, first + length * (part + 1) / parts);
    });
    done = last;
  }
}

}  // namespace kestrune
