// The host's large memory: blocks mapped from the system hold their bytes; memory
// the system cannot give is a lack of memory.
#include "host/host_large_memory.h"

#include <gtest/gtest.h>

#include "host/system_calls.h"
#include "support/large_memory_checks.h"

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
