/*
 * Gives each text a 32-bit place, a window number above an offset in that window. Windows are
 * stretches of lasting bytes, entered by keep_texts_in, or chunks that next_chunk adds as copied
 * texts need room. Only the newest text can be extended, in its chunk or by copying it to a new
 * place.
 */
#include "order/text_arena.h"

#include <cstring>
#include <new>

namespace kestrune {

namespace {
// Places are 32 bits: this many windows, 4 GiB of texts.
constexpr std::size_t kMostWindows = std::size_t{1} << (32 - 21);
}  // namespace

void TextArena::keep_texts_in(std::span<const std::uint8_t> lasting) {
  // The same bytes given again keep the windows they have.
  if (lasting.data() == lasting_ && lasting.size() == lasting_size_) return;
  lasting_ = nullptr;
  lasting_size_ = 0;
  // Their windows follow those there are.
  const std::size_t windows = (lasting.size() + kInWindow) >> kWindowBits;
  // Bytes that need more windows than are left are not kept at all, rather than in part.
  if (lasting.empty() || windows_.size() + windows > kMostWindows) return;
  const std::size_t first = windows_.size();
  for (std::size_t w = 0; w < windows; ++w)
    windows_.push_back(reinterpret_cast<const char*>(lasting.data()) + (w << kWindowBits));
  lasting_ = lasting.data();
  lasting_size_ = lasting.size();
  lasting_window_ = first;
}

char* TextArena::add_text(std::size_t size) {
  if (size > kLongestText) throw std::bad_alloc();
  // A text starts within its chunk, even an empty one.
  if (current_chunk_ == nullptr || used_ + size >= kWindowSize) next_chunk();
  newest_ = place_of(current_, used_);
  char* room = current_chunk_ + used_;
  used_ += size;
  return room;
}

char* TextArena::extend_newest(std::size_t length, std::size_t size) {
  if (length + size > kLongestText) throw std::bad_alloc();
  // The newest text can grow in place only if it is a copy that ends where the chunk's free room
  // begins.
  const bool last_copied = current_chunk_ != nullptr && newest_ >> kWindowBits == current_ &&
                           (newest_ & kInWindow) + length == used_;
  if (last_copied && kWindowSize - used_ > size) {
    char* room = current_chunk_ + used_;
    used_ += size;
    return room;
  }
  // Taken before add_text, which sets newest_ to the new place.
  const char* old = at(newest_);
  char* text = add_text(length + size);
  std::memmove(text, old, length);
  return text + length;
}

void TextArena::clear() {
  windows_.clear();
  // chunks_ itself stays, so next_chunk hands out the same memory again from the first chunk.
  chunks_in_use_ = 0;
  current_chunk_ = nullptr;
  used_ = 0;
  lasting_ = nullptr;
  lasting_size_ = 0;
  newest_ = 0;
}

void TextArena::next_chunk() {
  if (windows_.size() == kMostWindows) throw std::bad_alloc();
  if (chunks_in_use_ == chunks_.size()) chunks_.emplace_back(*memory_, kWindowSize);
  current_chunk_ = chunks_[chunks_in_use_++].get();
  current_ = windows_.size();
  windows_.push_back(current_chunk_);
  used_ = 0;
}

}  // namespace kestrune
