/*
 * Hands out memory by size: small requests go to the heap, large ones to mapped pages, of which a
 * few released blocks are held for reuse. The size alone tells the two apart, so `release` must
 * get the size that was allocated, or the one `shrink` returned. The mutex guards only the list of
 * kept blocks.
 */
#include "host/host_large_memory.h"

#include <algorithm>
#include <new>

namespace kestrune {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{256} << 10;
constexpr std::size_t kPage = 4096;
// A few are enough for the tables of one ordering; any more go back at once.
constexpr std::size_t kMostKept = 4;

bool is_large(std::size_t bytes) {
  return bytes >= kLargeBlock;
}

// Rounds up: 262144 bytes are 64 pages and stay as they are, 262145 become 65 pages, 266240 bytes.
std::size_t whole_pages(std::size_t bytes) {
  return (bytes + kPage - 1) / kPage * kPage;
}

}  // namespace

HostLargeMemory::~HostLargeMemory() {
  for (const Kept& k : kept_)
    calls_.unmap_memory(k.block, k.mapped);
}

void* HostLargeMemory::take_kept(std::size_t mapped) {
  const std::lock_guard lock(mutex_);
  // The smallest that fits, so that the larger ones stay for larger tables.
  auto best = kept_.end();
  for (auto k = kept_.begin(); k != kept_.end(); ++k) {
    if (k->mapped >= mapped && (best == kept_.end() || k->mapped < best->mapped)) best = k;
  }
  if (best == kept_.end()) return nullptr;
  const Kept taken = *best;
  kept_.erase(best);
  // The tail must go now: `release` works out the length from the caller's size and would never
  // give it back.
  if (taken.mapped > mapped) {
    calls_.unmap_memory(static_cast<char*>(taken.block) + mapped, taken.mapped - mapped);
  }
  return taken.block;
}

void* HostLargeMemory::allocate(std::size_t bytes) {
  if (!is_large(bytes)) return ::operator new(bytes);
  // Beyond this the rounding in `whole_pages` would wrap round to a tiny size.
  if (bytes > static_cast<std::size_t>(-1) - kPage) throw std::bad_alloc();
  if (void* block = take_kept(whole_pages(bytes))) return block;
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
  const Kept released{block, whole_pages(bytes)};
  {
    const std::lock_guard lock(mutex_);
    if (kept_.size() < kMostKept) {
      // The list may need memory to grow; as nothing may be thrown from here, the block is then
      // unmapped instead.
      try {
        kept_.push_back(released);
        return;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  calls_.unmap_memory(released.block, released.mapped);
}

std::size_t HostLargeMemory::shrink(void* block, std::size_t bytes, std::size_t keep) noexcept {
  // A mapped block must keep a large size, or `release` would hand it to the heap's delete.
  if (!is_large(bytes) || !is_large(keep) || keep >= bytes) return bytes;
  const std::size_t mapped = whole_pages(bytes);
  const std::size_t kept = whole_pages(keep);
  if (kept < mapped) calls_.unmap_memory(static_cast<char*>(block) + kept, mapped - kept);
  return keep;
}

std::size_t HostLargeMemory::kept_bytes() const {
  const std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const Kept& k : kept_)
    total += k.mapped;
  return total;
}

}  // namespace kestrune
