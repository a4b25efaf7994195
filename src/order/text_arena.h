// The texts of one listing's entries, back to back in large chunks: storing a text
// never moves the texts stored before it, and each text is contiguous.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/large_memory.h"

namespace kestrune {

class TextArena {
 public:
  explicit TextArena(LargeMemory& memory) : memory_(&memory) {}

  // Room for a new text of `size` bytes, which becomes the newest; the caller fills
  // it. Returns where it starts.
  char* add_text(std::size_t size);
  // Room for `size` more bytes at the end of the newest text. When its chunk is
  // full the newest text moves to the next chunk first: newest() tells where it is.
  // Returns where the new bytes go.
  char* extend_newest(std::size_t size);
  const char* newest() const { return newest_; }

  // Forgets every text; the chunks stay for the next listing.
  void clear();

 private:
  // A chunk holds this much (one huge page), or a single text that is larger.
  static constexpr std::size_t kChunkSize = std::size_t{2} << 20;

  // Makes the next chunk current, one of at least `size` bytes.
  void next_chunk(std::size_t size);

  LargeMemory* memory_;
  std::vector<LargeBlock> chunks_;
  std::size_t current_ = 0;  // the chunk being filled, when there is one
  std::size_t used_ = 0;     // bytes of it in use
  char* newest_ = nullptr;   // the newest text: it ends at the end of the bytes in use
};

}  // namespace kestrune
