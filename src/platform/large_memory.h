// Memory for the large tables of a listing: its texts, its entry records and the
// ordering's work. The platform decides where it comes from: the host takes large
// blocks straight from the system and keeps a few given back for the next tables;
// elsewhere it is the heap.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrune {

class LargeMemory {
 public:
  /// Throws std::bad_alloc when the memory cannot be had.
  virtual void* allocate(std::size_t bytes) = 0;
  /// Gives back a block of allocate, with the size it was asked for.
  virtual void release(void* block, std::size_t bytes) noexcept = 0;
  /// Gives back what lies past the first `keep` bytes of a block of `bytes`, where
  /// that can be done; returns the size the block has now, to be given back with.
  virtual std::size_t shrink(void* block, std::size_t bytes, std::size_t keep) noexcept {
    (void)block;
    (void)keep;
    return bytes;
  }

 protected:
  ~LargeMemory() = default;
};

// The ordinary heap.
LargeMemory& heap_memory();

// One block of large memory, given back when it goes.
class LargeBlock {
 public:
  // No block yet.
  explicit LargeBlock(LargeMemory& memory) : memory_(&memory), bytes_(nullptr), size_(0) {}
  LargeBlock(LargeMemory& memory, std::size_t bytes)
      : memory_(&memory), bytes_(static_cast<char*>(memory.allocate(bytes))), size_(bytes) {}
  LargeBlock(LargeBlock&& other) noexcept
      : memory_(other.memory_), bytes_(std::exchange(other.bytes_, nullptr)), size_(other.size_) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    std::swap(memory_, other.memory_);
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() {
    if (bytes_ != nullptr) memory_->release(bytes_, size_);
  }

  char* get() const { return bytes_; }
  std::size_t size() const { return size_; }
  // Only the first `keep` bytes (at most size()) are needed from now on.
  void shrink(std::size_t keep) {
    if (bytes_ != nullptr) size_ = memory_->shrink(bytes_, size_, keep);
  }

 private:
  LargeMemory* memory_;
  char* bytes_;
  std::size_t size_;
};

// An element a large vector makes without a value (`LargeVector<T> v(n, ...)`,
// `resize(n)`) is left unset, as a local variable is: the tables are filled whole
// by their owners, often on several threads, and setting them to zero first would
// touch every page once more, on one thread.
template <class T>
class LargeAllocator {
 public:
  using value_type = T;
  explicit LargeAllocator(LargeMemory& memory) noexcept : memory_(&memory) {}
  template <class U>
  LargeAllocator(const LargeAllocator<U>& other) noexcept : memory_(&other.memory()) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(memory_->allocate(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { memory_->release(block, n * sizeof(T)); }
  // Made without a value: left unset. (Made from values, an element is built as the
  // standard allocator builds it.)
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  LargeMemory& memory() const { return *memory_; }

  template <class U>
  bool operator==(const LargeAllocator<U>& other) const noexcept {
    return memory_ == &other.memory();
  }

 private:
  LargeMemory* memory_;
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace kestrune
