#include "order/text_arena.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

char* TextArena::add_text(std::size_t size) {
  if (chunks_.empty() || chunks_[current_].size() - used_ < size) next_chunk(size);
  newest_ = chunks_[current_].get() + used_;
  used_ += size;
  return newest_;
}

char* TextArena::extend_newest(std::size_t size) {
  LargeBlock& chunk = chunks_[current_];
  if (chunk.size() - used_ >= size) {
    char* room = chunk.get() + used_;
    used_ += size;
    return room;
  }
  const auto length = static_cast<std::size_t>(chunk.get() + used_ - newest_);
  const char* old = newest_;
  next_chunk(length + size);
  newest_ = chunks_[current_].get();
  std::memcpy(newest_, old, length);
  used_ = length + size;
  return newest_ + length;
}

void TextArena::clear() {
  current_ = 0;
  used_ = 0;
  newest_ = nullptr;
}

void TextArena::next_chunk(std::size_t size) {
  const std::size_t next = chunks_.empty() ? 0 : current_ + 1;
  if (next == chunks_.size() || chunks_[next].size() < size) {
    LargeBlock chunk(*memory_, std::max(size, kChunkSize));
    if (next == chunks_.size()) {
      chunks_.push_back(std::move(chunk));
    } else {
      chunks_[next] = std::move(chunk);
    }
  }
  current_ = next;
  used_ = 0;
}

}  // namespace kestrune
