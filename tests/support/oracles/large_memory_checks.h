// Checks any source of large memory passes: blocks of every size hold their bytes,
// a shrunk block keeps its first bytes, and vectors on it keep their values as they
// grow.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/large_memory.h"

namespace kestrune::test {

inline void expect_blocks_and_vectors_work(LargeMemory& memory) {
  // Sizes on both sides of the point where the host maps blocks from the system,
  // and ones that are not whole pages.
  for (const std::size_t size :
       {std::size_t{1}, (std::size_t{256} << 10) - 1, std::size_t{256} << 10,
        (std::size_t{2} << 20) + 1, std::size_t{5} << 20, std::size_t{1} << 20}) {
    LargeBlock block(memory, size);
    ASSERT_NE(block.get(), nullptr);
    for (std::size_t i = 0; i < size; i += 4093)
      block.get()[i] = static_cast<char>(i % 251);
    block.get()[size - 1] = 'z';
    for (std::size_t i = 0; i + 1 < size; i += 4093)
      ASSERT_EQ(block.get()[i], static_cast<char>(i % 251)) << size;
    EXPECT_EQ(block.get()[size - 1], 'z') << size;
  }
  {
    // A shrunk block keeps its first bytes.
    constexpr std::size_t kKeep = std::size_t{1} << 20;
    LargeBlock block(memory, 4 * kKeep);
    for (std::size_t i = 0; i < kKeep; i += 4093)
      block.get()[i] = static_cast<char>(i % 251);
    block.shrink(kKeep);
    EXPECT_GE(block.size(), kKeep);
    for (std::size_t i = 0; i < kKeep; i += 4093)
      ASSERT_EQ(block.get()[i], static_cast<char>(i % 251));
  }
  LargeVector<std::uint32_t> values{LargeAllocator<std::uint32_t>(memory)};
  for (std::uint32_t i = 0; i < (3u << 20); ++i)
    values.push_back(i * 7);
  const LargeVector<std::uint32_t> moved = std::move(values);
  for (std::uint32_t i = 0; i < (3u << 20); i += 997)
    ASSERT_EQ(moved[i], i * 7);
}

}  // namespace kestrune::test
