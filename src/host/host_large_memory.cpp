#include "host/host_large_memory.h"

#include <new>

namespace kestrune {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

bool is_large(std::size_t bytes) {
  return bytes >= kLargeBlock;
}

}  // namespace

void* HostLargeMemory::allocate(std::size_t bytes) {
  if (!is_large(bytes)) return ::operator new(bytes);
  void* block = calls_.map_memory(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void HostLargeMemory::release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!is_large(bytes)) {
    ::operator delete(block);
    return;
  }
  calls_.unmap_memory(block, bytes);
}

}  // namespace kestrune
