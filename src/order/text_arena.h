// The texts of one listing's entries, back to back in chunks of one huge page:
// storing a text never moves the texts stored before it, and each text lies whole
// in one chunk. A text is found again by its place, 32 bits: the number of its
// chunk and where in the chunk it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_memory.h"

namespace kestrune {

class TextArena {
 public:
  using Place = std::uint32_t;
  // The longest text there may be: far less than a chunk.
  static constexpr std::size_t kLongestText = 65535;

  explicit TextArena(LargeMemory& memory) : memory_(&memory) {}

  // Room for a new text of `size` bytes, which becomes the newest; the caller fills
  // it. Returns where it starts.
  char* add_text(std::size_t size);
  // Room for `size` more bytes at the end of the newest text. When its chunk is
  // full the newest text moves to the next chunk first, to a new place. Returns
  // where the new bytes go.
  char* extend_newest(std::size_t size);
  Place newest() const { return newest_; }
  const char* at(Place place) const {
    return chunks_[place >> kChunkBits].get() + (place & (kChunkSize - 1));
  }

  // Forgets every text; the chunks stay for the next listing.
  void clear();

 private:
  static constexpr unsigned kChunkBits = 21;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

  // Makes the next chunk current.
  void next_chunk();

  LargeMemory* memory_;
  std::vector<LargeBlock> chunks_;
  std::size_t current_ = 0;  // the chunk being filled, when there is one
  std::size_t used_ = 0;     // bytes of it in use
  Place newest_ = 0;         // the newest text: it ends at the end of the bytes in use
};

}  // namespace kestrune
