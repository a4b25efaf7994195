// Large memory from the heap: blocks of every size hold their bytes and vectors on
// it keep their values as they grow.
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/oracles/large_memory_checks.h"

namespace kestrune {
namespace {

TEST(LargeMemory, HeapBlocksOfEverySizeHoldEveryByteAndVectorsGrow) {
  test::expect_blocks_and_vectors_work(heap_memory());
}

}  // namespace
}  // namespace kestrune
