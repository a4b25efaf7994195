#include "errors/failure_table.h"

#include <array>

#include "errors/run_error.h"

namespace kestrune {

namespace {

using Op = FileOperation;
using K = FailureKind;

struct DeviceRow {
  DeviceFault fault;
  std::uint16_t code;
};

// Critical faults: the operation is abandoned, never retried, and nobody is asked.
constexpr std::array<DeviceRow, 8> kDeviceFaults{{
    {DeviceFault::WriteProtected, err::kPermissionDenied},
    {DeviceFault::UnknownUnit, err::kDeviceUnavailable},
    {DeviceFault::OutOfPaper, err::kOutOfPaper},
    {DeviceFault::WriteFault, err::kDeviceFault},
    {DeviceFault::DriveNotReady, err::kDiskNotReady},
    {DeviceFault::UnknownMedium, err::kDiskMediaError},
    {DeviceFault::DeviceNotReady, err::kDeviceTimeout},
    {DeviceFault::GeneralFailure, err::kDeviceIoError},
}};

// A row applies only when both operation and kind match. The pairs are distinct, so the order of
// rows does not matter.
struct KindRow {
  Op operation;
  FailureKind kind;
  std::uint16_t code;
};

// One kind can give different codes: AccessDenied is 75 for a deletion but 58, "File already
// exists", for a rename.
constexpr std::array<KindRow, 14> kFailureKinds{{
    // A folder that cannot be read is no missing file.
    {Op::Search, K::AccessDenied, err::kPathFileAccessError},
    {Op::Match, K::AccessDenied, err::kPathFileAccessError},
    {Op::Delete, K::AccessDenied, err::kPathFileAccessError},
    {Op::Rename, K::FileNotFound, err::kFileNotFound},
    {Op::Rename, K::PathNotFound, err::kPathNotFound},
    {Op::Rename, K::AccessDenied, err::kFileAlreadyExists},
    {Op::Rename, K::NotSameDevice, err::kRenameAcrossDisks},
    // No room on the disk, met by a rename or by the bytes of an open file.
    {Op::Rename, K::NoDirectoryEntry, err::kDiskFull},
    {Op::Transfer, K::NoDirectoryEntry, err::kDiskFull},
    {Op::OpenForInput, K::PathNotFound, err::kPathNotFound},
    {Op::OpenForInput, K::AccessDenied, err::kPathFileAccessError},
    {Op::OpenForOutput, K::PathNotFound, err::kPathNotFound},
    {Op::OpenForOutput, K::AccessDenied, err::kPathFileAccessError},
    {Op::OpenForOutput, K::FileNotFound, err::kFileNotFound},
}};

// What every other failure kind gives, by operation.
std::uint16_t otherwise(Op operation) {
  switch (operation) {
    case Op::Search:
    case Op::Delete:
    case Op::OpenForInput:
      return err::kFileNotFound;
    case Op::Match:
      // Sharing conflicts, faults and denied access were dealt with earlier, so what remains just
      // means that nothing matched.
      return 0;
    case Op::Rename:
      return err::kIllegalFunctionCall;
    case Op::OpenForOutput:
      return err::kTooManyFiles;
    case Op::Transfer:
      return err::kPathFileAccessError;
    case Op::SeekToEnd:
      return err::kBadRecordNumber;
  }
  return err::kIllegalFunctionCall;
}

}  // namespace

std::uint16_t run_error_for(FileOperation operation, const PlatformStatus& status) {
  // No room for a file, its bytes or its name is a full disk, whichever call meets it.
  const bool no_room =
      status.cause == RefusalCause::DiskFull || status.cause == RefusalCause::FileTooLarge;
  if (no_room && !status.ok() && operation != Op::Match) return err::kDiskFull;
  if (status.sharing_conflict()) return err::kPermissionDenied;
  if (status.fault != DeviceFault::None) {
    for (const auto& row : kDeviceFaults) {
      if (row.fault == status.fault) return row.code;
    }
    return err::kDeviceIoError;
  }
  for (const auto& row : kFailureKinds) {
    if (row.operation == operation && row.kind == status.kind) return row.code;
  }
  return otherwise(operation);
}

void raise_for(FileOperation operation, const PlatformStatus& status) {
  const std::uint16_t code = run_error_for(operation, status);
  throw RunError{code != 0 ? code : err::kIllegalFunctionCall, Address::None, status.cause};
}

}  // namespace kestrune
