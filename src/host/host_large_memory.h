// The host's memory for a listing's large tables: a block of 256 KiB or more is
// mapped straight from the system; smaller blocks come from the heap.
//
// A large block given back is kept for the next one that fits in it (its pages
// past the new size go back to the system), since the ordering's tables come and go
// one after the other: fresh pages from the system cost far more than the work
// done on them. The blocks kept go back to the system with the memory.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/large_memory.h"
#include "posix/system_calls.h"

namespace kestrune {

class HostLargeMemory final : public LargeMemory {
 public:
  explicit HostLargeMemory(HostCalls calls) : calls_(calls) {}
  HostLargeMemory(const HostLargeMemory&) = delete;
  HostLargeMemory& operator=(const HostLargeMemory&) = delete;
  ~HostLargeMemory();

  void* allocate(std::size_t bytes) override;
  void release(void* block, std::size_t bytes) noexcept override;
  // The pages past `keep` go back to the system, where both sizes are large.
  std::size_t shrink(void* block, std::size_t bytes, std::size_t keep) noexcept override;

  // How many bytes of large blocks are kept for reuse.
  std::size_t kept_bytes() const;

 private:
  struct Kept {
    void* block;
    std::size_t mapped;  // whole pages
  };
  // Takes a kept block of at least `mapped` bytes, made exactly that long; null
  // where none is kept.
  void* take_kept(std::size_t mapped);

  HostCalls calls_;
  mutable std::mutex mutex_;
  std::vector<Kept> kept_;
};

}  // namespace kestrune
