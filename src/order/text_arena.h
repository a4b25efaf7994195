// The texts of one listing's entries. A text that lies in bytes which stay as they
// are until the listing is written (the file laid in memory) is kept where it lies;
// any other is copied, back to back with the others, into chunks of 2 MiB,
// each text whole in one chunk. Storing a text never moves the texts stored before
// it. A text is found again by its place, 32 bits: the number of a window of 2 MiB
// (a chunk, or a stretch of the lasting bytes) and where in it the text starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/large_memory.h"

namespace kestrune {

class TextArena {
 public:
  using Place = std::uint32_t;
  // The longest text there may be: far less than a chunk.
  static constexpr std::size_t kLongestText = 65535;

  explicit TextArena(LargeMemory& memory) : memory_(&memory) {}

  // Texts from now on may be kept where they lie in `lasting`, bytes that stay as
  // they are until the texts are forgotten.
  void keep_texts_in(std::span<const std::uint8_t> lasting);
  // The place of a text that lies whole in the lasting bytes; nothing where it does
  // not lie there.
  std::optional<Place> place_in(std::string_view text) const {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(text.data()) - reinterpret_cast<std::uintptr_t>(lasting_);
    if (lasting_size_ == 0 || offset > lasting_size_ || lasting_size_ - offset < text.size()) {
      return std::nullopt;
    }
    return place_of(lasting_window_ + (offset >> kWindowBits), offset & kInWindow);
  }
  // Room for a new copied text of `size` bytes, which becomes the newest; the caller
  // fills it. Returns where it starts.
  char* add_text(std::size_t size);
  // Makes the text at `place` the newest, where it stands.
  void take_newest(Place place) { newest_ = place; }
  // Room for `size` more bytes at the end of the newest text, of `length` bytes.
  // Where it is not the last copied text, or its chunk is full, it is copied to a new
  // place first. Returns where the new bytes go.
  char* extend_newest(std::size_t length, std::size_t size);
  Place newest() const { return newest_; }
  const char* at(Place place) const { return windows_[place >> kWindowBits] + (place & kInWindow); }

  // Forgets every text; the chunks stay for the next listing.
  void clear();

 private:
  static constexpr unsigned kWindowBits = 21;
  static constexpr std::size_t kWindowSize = std::size_t{1} << kWindowBits;
  static constexpr std::size_t kInWindow = kWindowSize - 1;

  Place place_of(std::size_t window, std::size_t offset) const {
    return static_cast<Place>(window << kWindowBits | offset);
  }
  // Makes a fresh chunk the one copies go to.
  void next_chunk();

  LargeMemory* memory_;
  std::vector<const char*> windows_;  // where each window starts
  std::vector<LargeBlock> chunks_;    // kept from one listing to the next
  std::size_t chunks_in_use_ = 0;
  std::size_t current_ = 0;        // the window of the chunk being filled, if any
  char* current_chunk_ = nullptr;  // that chunk
  std::size_t used_ = 0;           // bytes of it in use
  // The lasting bytes, where the texts lie in windows from `lasting_window_` on.
  const std::uint8_t* lasting_ = nullptr;
  std::size_t lasting_size_ = 0;
  std::size_t lasting_window_ = 0;
  Place newest_ = 0;
};

}  // namespace kestrune
