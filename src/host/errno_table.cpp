/*
 * Turns a host errno into the platform status that programs see, by a linear search through a
 * constant table. A row holds either a failure kind, which a call reports as its result, or a
 * critical device fault. An errno without a row ends as access denied, so no value is left without
 * an answer.
 */
#include "host/errno_table.h"

#include <array>
#include <cerrno>

namespace kestrune {

namespace {
struct ErrnoRow {
  int error_number;
  PlatformStatus status;
};

using K = FailureKind;
using F = DeviceFault;
// The size is part of the type: with a 24th row, 23 must grow too or the table does not compile.
// The first row that matches wins, so a second row for the same errno would have no effect.
const std::array<ErrnoRow, 23> kErrnoTable{{
    {ENOENT, PlatformStatus::failed(K::FileNotFound)},
    {ENOTDIR, PlatformStatus::failed(K::PathNotFound)},
    {ENAMETOOLONG, PlatformStatus::failed(K::PathNotFound)},
    {ELOOP, PlatformStatus::failed(K::PathNotFound)},
    {EACCES, PlatformStatus::failed(K::AccessDenied)},
    {EPERM, PlatformStatus::failed(K::AccessDenied)},
    {EISDIR, PlatformStatus::failed(K::AccessDenied)},
    {EEXIST, PlatformStatus::failed(K::AccessDenied)},
    {ENOTEMPTY, PlatformStatus::failed(K::AccessDenied)},
    {EBUSY, PlatformStatus::failed(K::SharingViolation)},
    {ETXTBSY, PlatformStatus::failed(K::SharingViolation)},
    {EAGAIN, PlatformStatus::failed(K::LockViolation)},
    {EMFILE, PlatformStatus::failed(K::NoHandleFree)},
    {ENFILE, PlatformStatus::failed(K::NoHandleFree)},
    {EXDEV, PlatformStatus::failed(K::NotSameDevice)},
    {ENOSPC, PlatformStatus::failed(K::NoDirectoryEntry)},
    {EDQUOT, PlatformStatus::failed(K::NoDirectoryEntry)},
    {EROFS, PlatformStatus::critical(F::WriteProtected)},
    {ENOMEDIUM, PlatformStatus::critical(F::DriveNotReady)},
    {EMEDIUMTYPE, PlatformStatus::critical(F::UnknownMedium)},
    {ENXIO, PlatformStatus::critical(F::UnknownUnit)},
    {ENODEV, PlatformStatus::critical(F::UnknownUnit)},
    {EIO, PlatformStatus::critical(F::GeneralFailure)},
}};
}  // namespace

// Only for a call that has failed: 0 has no row and would come back as access denied, not as
// success. EFBIG has none either and gets the same status.
PlatformStatus status_from_errno(int error_number) {
  for (const auto& row : kErrnoTable) {
    if (row.error_number == error_number) return row.status;
  }
  return PlatformStatus::failed(K::AccessDenied);  // a refusal without a known reason
}

}  // namespace kestrune
