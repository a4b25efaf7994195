#include "platform/large_memory.h"

#include <sys/mman.h>

namespace kestrune {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool is_large(std::size_t bytes) {
  return bytes >= kLargeBlock;
}

// Whole huge pages: the kernel places a mapping of such a size on a huge-page
// boundary, so that all of it can be backed by them.
std::size_t mapped_size(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (!is_large(bytes)) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
  const std::size_t size = mapped_size(bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Only advice: where the kernel has no huge pages to give, small ones do.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

std::size_t usable_size(std::size_t bytes) noexcept {
  return is_large(bytes) && bytes <= static_cast<std::size_t>(-1) - kHugePage ? mapped_size(bytes)
                                                                              : bytes;
}

void free_large(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!is_large(bytes)) {
    ::operator delete(block);
    return;
  }
  munmap(block, mapped_size(bytes));
}

}  // namespace kestrune
