#include "order/text_arena.h"

#include <cstring>
#include <new>

namespace kestrune {

namespace {
// Places are 32 bits: this many chunks, 4 GiB of texts.
constexpr std::size_t kMostChunks = std::size_t{1} << (32 - 21);
}  // namespace

char* TextArena::add_text(std::size_t size) {
  if (size > kLongestText) throw std::bad_alloc();
  // A text starts within its chunk, even an empty one.
  if (chunks_.empty() || used_ + size >= kChunkSize) next_chunk();
  newest_ = static_cast<Place>(current_ << kChunkBits | used_);
  char* room = chunks_[current_].get() + used_;
  used_ += size;
  return room;
}

char* TextArena::extend_newest(std::size_t size) {
  const std::size_t offset = newest_ & (kChunkSize - 1);
  const std::size_t length = used_ - offset;
  if (length + size > kLongestText) throw std::bad_alloc();
  if (kChunkSize - used_ < size) {
    const char* old = at(newest_);
    next_chunk();
    std::memcpy(chunks_[current_].get(), old, length);
    newest_ = static_cast<Place>(current_ << kChunkBits);
    used_ = length;
  }
  char* room = chunks_[current_].get() + used_;
  used_ += size;
  return room;
}

void TextArena::clear() {
  current_ = 0;
  used_ = 0;
  newest_ = 0;
}

void TextArena::next_chunk() {
  const std::size_t next = chunks_.empty() ? 0 : current_ + 1;
  if (next == kMostChunks) throw std::bad_alloc();
  if (next == chunks_.size()) chunks_.emplace_back(*memory_, kChunkSize);
  current_ = next;
  used_ = 0;
}

}  // namespace kestrune
