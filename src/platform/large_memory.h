// Memory for the large tables of a listing (its texts, entry records and orderings).
// A block of a megabyte or more is taken straight from the system and the kernel is
// advised to back it with 2 MiB pages: a 10 MB listing then costs a few dozen page
// faults instead of thousands, and giving the memory back is as cheap. Smaller
// blocks come from the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kestrune {

// Throws std::bad_alloc when the memory cannot be had.
void* allocate_large(std::size_t bytes);
// Gives back a block of allocate_large, with the size it was asked for.
void free_large(void* block, std::size_t bytes) noexcept;
// How many bytes a block asked for with `bytes` has: large ones are whole huge pages.
std::size_t usable_size(std::size_t bytes) noexcept;

// One block of allocate_large, given back when it goes.
class LargeBlock {
 public:
  explicit LargeBlock(std::size_t bytes)
      : bytes_(static_cast<char*>(allocate_large(bytes))), size_(bytes) {}
  LargeBlock(LargeBlock&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(other.size_) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() { free_large(bytes_, size_); }

  char* get() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  char* bytes_;
  std::size_t size_;
};

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_large(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { free_large(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Room for one more element. The vector at least doubles, and once it is large it
// takes all of its huge pages, so that no page is cleared for a size it leaves
// straight away.
template <class T>
void make_room_for_one_more(LargeVector<T>& v) {
  if (v.size() < v.capacity()) return;
  const std::size_t wanted = v.capacity() < 16 ? 16 : 2 * v.capacity();
  v.reserve(usable_size(wanted * sizeof(T)) / sizeof(T));
}

}  // namespace kestrune
