// The host's memory for a listing's large tables: a block of a megabyte or more is
// mapped straight from the system, and given back to it when it goes; smaller
// blocks come from the heap.
#pragma once

#include <cstddef>

#include "host/system_calls.h"
#include "platform/large_memory.h"

namespace kestrune {

class HostLargeMemory final : public LargeMemory {
 public:
  explicit HostLargeMemory(HostCalls calls) : calls_(calls) {}

  void* allocate(std::size_t bytes) override;
  void release(void* block, std::size_t bytes) noexcept override;

 private:
  HostCalls calls_;
};

}  // namespace kestrune
