// The host's large memory: blocks mapped from the system hold their bytes, a block
// given back serves the next that fits in it; memory the system cannot give is a
// lack of memory.
#include "host/host_large_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "posix/system_calls.h"
#include "support/oracles/large_memory_checks.h"

namespace kestrune {
namespace {

// Fails every mapping, as a system out of memory does.
void* no_memory(size_t) {
  return nullptr;
}

TEST(HostLargeMemory, BlocksOfEverySizeHoldEveryByteAndVectorsGrow) {
  HostLargeMemory host(posix_system_calls());
  test::expect_blocks_and_vectors_work(host);
}

// The system's mappings, counted: the bytes mapped and given back.
std::size_t mapped_bytes = 0;
std::size_t unmapped_bytes = 0;
void* counted_map(size_t length) {
  mapped_bytes += length;
  return posix_system_calls().map_memory(length);
}
int counted_unmap(void* block, size_t length) {
  unmapped_bytes += length;
  return posix_system_calls().unmap_memory(block, length);
}
// The system's calls with the mappings counted, from none (a table that must
// outlive the memory that uses it).
SystemCalls counted_calls() {
  SystemCalls counted = posix_system_calls();
  counted.map_memory = counted_map;
  counted.unmap_memory = counted_unmap;
  mapped_bytes = unmapped_bytes = 0;
  return counted;
}
constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(HostLargeMemory, ABlockGivenBackServesTheNextThatFitsAndGoesBackWithTheMemory) {
  const SystemCalls counted = counted_calls();
  {
    HostLargeMemory host(counted);
    void* first = nullptr;
    {
      LargeBlock big(host, 4 * kMiB);
      first = big.get();
    }
    EXPECT_EQ(host.kept_bytes(), 4 * kMiB);
    EXPECT_EQ(unmapped_bytes, 0u) << "kept, not given back";
    {
      // Fits in the kept block: no new mapping, and the pages past it go back.
      LargeBlock smaller(host, kMiB + 1);
      EXPECT_EQ(smaller.get(), first);
      EXPECT_EQ(mapped_bytes, 4 * kMiB);
      EXPECT_EQ(unmapped_bytes, 4 * kMiB - kMiB - 4096);
      smaller.get()[kMiB] = 'x';
      // Nothing kept fits: mapped from the system.
      LargeBlock other(host, 2 * kMiB);
      EXPECT_NE(other.get(), first);
      EXPECT_EQ(mapped_bytes, 6 * kMiB);
    }
    // More blocks than are kept: the rest go back at once.
    std::vector<LargeBlock> many;
    for (int i = 0; i < 8; ++i)
      many.emplace_back(host, kMiB);
    many.clear();
    EXPECT_EQ(host.kept_bytes(), 4 * kMiB);
  }
  EXPECT_EQ(unmapped_bytes, mapped_bytes) << "every mapping given back with the memory";
}

TEST(HostLargeMemory, AShrunkBlockGivesBackItsEndAndGoesBackAtItsNewSize) {
  const SystemCalls counted = counted_calls();
  {
    HostLargeMemory host(counted);
    {
      LargeBlock block(host, 4 * kMiB);
      block.shrink(kMiB + 1);
      EXPECT_EQ(block.size(), kMiB + 1);
      EXPECT_EQ(unmapped_bytes, 4 * kMiB - kMiB - 4096) << "the pages past the first MiB and one";
      block.get()[kMiB] = 'x';
      // Too small to be a block of its own: kept whole.
      block.shrink(1000);
      EXPECT_EQ(block.size(), kMiB + 1);
      EXPECT_EQ(unmapped_bytes, 4 * kMiB - kMiB - 4096);
    }
    EXPECT_EQ(host.kept_bytes(), kMiB + 4096) << "kept at its new size";
  }
  EXPECT_EQ(unmapped_bytes, mapped_bytes) << "every mapping given back with the memory";
}

TEST(HostLargeMemory, MemoryThatCannotBeHadIsALackOfMemory) {
  SystemCalls failing = posix_system_calls();
  failing.map_memory = no_memory;
  HostLargeMemory host(posix_system_calls());
  HostLargeMemory without(failing);
  EXPECT_THROW(LargeBlock(host, static_cast<std::size_t>(-1) - 10), std::bad_alloc);
  EXPECT_THROW(LargeBlock(host, std::size_t{1} << 62), std::bad_alloc);
  EXPECT_THROW(LargeBlock(without, std::size_t{4} << 20), std::bad_alloc);
  const LargeBlock small(without, 1000);  // from the heap, not the system
  EXPECT_NE(small.get(), nullptr);
}

}  // namespace
}  // namespace kestrune
