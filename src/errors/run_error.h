// RunError: the failure that every operation raises instead of returning a code.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kestrune {

// The fixed address (OOOO of the error report) of one operation of the run. The
// program's own operations name theirs (listing/step_addresses.h); a failure is
// stamped with the address of the operation being performed.
enum class Address : std::uint16_t { None = 0 };

// The numbered RunErrors this program raises.
namespace err {
inline constexpr std::uint16_t kIllegalFunctionCall = 5;
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kDeviceTimeout = 24;
inline constexpr std::uint16_t kDeviceFault = 25;
inline constexpr std::uint16_t kOutOfPaper = 27;
inline constexpr std::uint16_t kBadFileNameOrNumber = 52;
inline constexpr std::uint16_t kFileNotFound = 53;
inline constexpr std::uint16_t kBadFileMode = 54;
inline constexpr std::uint16_t kFileAlreadyOpen = 55;
inline constexpr std::uint16_t kDeviceIoError = 57;
inline constexpr std::uint16_t kFileAlreadyExists = 58;
inline constexpr std::uint16_t kDiskFull = 61;
inline constexpr std::uint16_t kInputPastEnd = 62;
inline constexpr std::uint16_t kBadRecordNumber = 63;
inline constexpr std::uint16_t kBadFileName = 64;
inline constexpr std::uint16_t kTooManyFiles = 67;
inline constexpr std::uint16_t kDeviceUnavailable = 68;
inline constexpr std::uint16_t kPermissionDenied = 70;
inline constexpr std::uint16_t kDiskNotReady = 71;
inline constexpr std::uint16_t kDiskMediaError = 72;
inline constexpr std::uint16_t kRenameAcrossDisks = 74;
inline constexpr std::uint16_t kPathFileAccessError = 75;
inline constexpr std::uint16_t kPathNotFound = 76;
inline constexpr std::uint16_t kUnprintable = 255;

// Start-up failures: reported with their message alone, never trapped.
inline constexpr std::uint16_t kStartupOutOfMemory = 0x9800;
inline constexpr std::uint16_t kStartupDosVersion = 0x9801;
inline constexpr std::uint16_t kStartupMemoryArena = 0x9802;
inline constexpr std::uint16_t kStartupFarHeap = 0x9803;
}  // namespace err

struct RunError {
  std::uint16_t code = 0;
  // Where it failed; stamped by the error trap from the address being performed.
  Address address = Address::None;
  // What the host knew of why, where it was asked: for the operator's words only.
  RefusalCause cause = RefusalCause::None;
};

// Abandons the current operation with the given RunError.
[[noreturn]] inline void raise_run_error(std::uint16_t code) {
  throw RunError{code};
}

inline bool is_numbered(std::uint16_t code) {
  return code >= 1 && code <= 255;
}

}  // namespace kestrune
