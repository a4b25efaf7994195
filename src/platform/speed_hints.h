// Speed: advice and ways to do the same work faster, which the reader and the writer
// take where a platform offers them. They change no outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/large_memory.h"
#include "platform/platform_types.h"

namespace kestrune {

class SpeedHints {
 public:
  virtual ~SpeedHints() = default;

  /// The rest of a file opened for reading, from the current position to its end as
  /// it stands, in memory that stays readable until the handle is closed; later reads
  /// go on from that end. After it lie what was appended to the file since, if
  /// anything, then at least 16 zero bytes. Empty where the platform does not lay the
  /// file in memory: the caller reads it instead.
  virtual PlatformResult<std::span<const std::uint8_t>> view_rest(FileHandle) { return {}; }
  /// The most bytes that one `write` to a file opened for writing may hand over with
  /// the outcome of handing them over in pieces of 512: where the platform gathers the
  /// pieces anyway, and on a full disk takes as many bytes of a larger piece as the
  /// pieces of 512 would have reached. 512 where it does not.
  virtual std::size_t largest_write(FileHandle) { return 512; }
  /// Advice on a file opened for writing: its bytes are about to be gathered from far
  /// apart, slowly against their writing, so the platform may write its large
  /// buffers while the next ones are gathered. Changes nothing but the speed.
  virtual void expect_slow_gathering(FileHandle) {}
  /// Where the large tables of a listing take their memory from.
  virtual LargeMemory& large_memory() { return heap_memory(); }
};

}  // namespace kestrune
