#include "host/host_large_memory.h"

#include <limits>

namespace kestrune {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool is_large(std::size_t bytes) {
  return bytes >= kLargeBlock;
}

std::size_t mapped_size(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* HostLargeMemory::allocate(std::size_t bytes) {
  if (!is_large(bytes)) return ::operator new(bytes);
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
  void* block = calls_.map_memory(mapped_size(bytes));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void HostLargeMemory::release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!is_large(bytes)) {
    ::operator delete(block);
    return;
  }
  calls_.unmap_memory(block, mapped_size(bytes));
}

}  // namespace kestrune
