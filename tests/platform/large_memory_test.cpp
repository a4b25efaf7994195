#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrune {
namespace {

// Sizes on both sides of the point where blocks come from the system, and ones
// that are not whole huge pages.
TEST(LargeMemory, BlocksOfEverySizeHoldEveryByte) {
  for (const std::size_t size : {std::size_t{1}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
                                 (std::size_t{2} << 20) + 1, std::size_t{5} << 20}) {
    LargeBlock block(size);
    ASSERT_NE(block.get(), nullptr);
    for (std::size_t i = 0; i < size; i += 4093)
      block.get()[i] = static_cast<char>(i % 251);
    block.get()[size - 1] = 'z';
    for (std::size_t i = 0; i + 1 < size; i += 4093)
      ASSERT_EQ(block.get()[i], static_cast<char>(i % 251)) << size;
    EXPECT_EQ(block.get()[size - 1], 'z') << size;
  }
}

TEST(LargeMemory, AVectorKeepsItsValuesAsItGrowsPastTheHeap) {
  LargeVector<std::uint32_t> values;
  for (std::uint32_t i = 0; i < (3u << 20); ++i) {
    if (i % 2 == 0) make_room_for_one_more(values);
    values.push_back(i * 7);
  }
  LargeVector<std::uint32_t> moved;
  moved.swap(values);
  for (std::uint32_t i = 0; i < (3u << 20); i += 997)
    ASSERT_EQ(moved[i], i * 7);
  EXPECT_TRUE(values.empty());
}

TEST(LargeMemory, AnImpossibleSizeIsALackOfMemory) {
  EXPECT_THROW(LargeBlock block(static_cast<std::size_t>(-1) - 10), std::bad_alloc);
  EXPECT_THROW(LargeBlock block(std::size_t{1} << 62), std::bad_alloc);
}

}  // namespace
}  // namespace kestrune
