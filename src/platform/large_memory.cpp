#include "platform/large_memory.h"

namespace kestrune {

namespace {

class HeapMemory final : public LargeMemory {
 public:
  void* allocate(std::size_t bytes) override { return ::operator new(bytes); }
  void release(void* block, std::size_t) noexcept override { ::operator delete(block); }
};

}  // namespace

LargeMemory& heap_memory() {
  static HeapMemory heap;  // holds nothing: one for all runs
  return heap;
}

}  // namespace kestrune
