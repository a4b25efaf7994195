// A table made into a narrower one in its own memory: every element made from its
// own, however many, on one thread or shared, where the narrower table starts with
// the wider one and where it starts before it.
#include "order/narrow_in_place.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "order/worker_pool.h"

namespace kestrune {
namespace {

struct Wide {
  std::uint64_t first;
  std::uint64_t second;
};

std::uint64_t wide_value(std::size_t i) {
  return i * 0x9E3779B97F4A7C15u;
}

// n wide elements lying `offset` words into `words`, made into words (or into
// 32-bit numbers) at its start; each made one must be its own element's.
template <class To>
void expect_narrowed(std::size_t n, std::size_t offset, WorkerPool& workers) {
  std::vector<std::uint64_t> words(offset + 2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Wide element{wide_value(i), ~wide_value(i)};
    std::memcpy(words.data() + offset + 2 * i, &element, sizeof element);
  }
  narrow_in_place<Wide, To>(words.data() + offset, words.data(), n, workers,
                            [](const Wide& w) { return static_cast<To>(~w.second); });
  std::vector<To> made(n);
  if (n != 0) std::memcpy(made.data(), words.data(), n * sizeof(To));
  for (std::size_t i = 0; i < n; ++i)
    ASSERT_EQ(made[i], static_cast<To>(wide_value(i))) << "element " << i;
}

TEST(NarrowInPlace, EveryElementIsMadeFromItsOwn) {
  struct Row {
    std::string name;
    std::size_t n;
    std::size_t offset;  // words between the two tables' starts
    std::size_t threads;
  };
  const std::vector<Row> rows = {
      {"none", 0, 0, 1},
      {"one", 1, 0, 1},
      {"a few, on this thread alone", 1000, 0, 3},
      {"just past the first ones", 65537, 0, 3},
      {"several stretches, shared among three threads", 300000, 0, 3},
      {"several stretches, shared among eight threads", 262144 + 7, 0, 8},
      {"the narrower table starting before the wider one", 140000, 5, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    WorkerPool workers(r.threads);
    expect_narrowed<std::uint64_t>(r.n, r.offset, workers);
    expect_narrowed<std::uint32_t>(r.n, r.offset, workers);
  }
}

}  // namespace
}  // namespace kestrune
