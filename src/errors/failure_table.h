// The one table that turns a refused platform call into its RunError, by the
// operation it was refused in. docs/host-mapping.md lists it; a test keeps the two
// in step.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/platform.h"

namespace kestrune {

enum class FileOperation : std::uint8_t {
  Search,  // the first match of a deletion's directory search
  Match,   // a further match, or whether any file matches: anything but a
           // fault means there is none
  Delete,  // deleting one match
  Rename,
  OpenForInput,   // opening an existing file to read it
  OpenForOutput,  // opening or creating a file to write it
  Transfer,       // reading, writing or closing an open file
  SeekToEnd,      // moving to the end of a file that is being closed
};

// The RunError of a failed call; 0 where the failure is no error (Match).
// Sharing and lock violations and the critical faults of a drive give the same
// RunError in every operation.
std::uint16_t run_error_for(FileOperation operation, const PlatformStatus& status);

// Raises the RunError of a failed call.
[[noreturn]] void raise_for(FileOperation operation, const PlatformStatus& status);

// Raises the RunError of the call when it failed; returns when it succeeded.
inline void raise_if_failed(FileOperation operation, const PlatformStatus& status) {
  if (!status.ok()) raise_for(operation, status);
}
// The value of a call that succeeded; raises the RunError of the call when it failed.
template <class T>
T raise_if_failed(FileOperation operation, PlatformResult<T> result) {
  raise_if_failed(operation, result.status);
  return std::move(result.value);
}

}  // namespace kestrune
