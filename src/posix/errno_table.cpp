/*
 * Turns a host error number into the MS-DOS style status a service answers with, and tells what
 * the number means for the call that met it. Both come from one constant table, searched row by
 * row: the status functions take a row's status, some overriding it for their kind of call, and
 * the yes-or-no questions test its meaning bits. Nothing here reads errno itself, so the caller
 * must save the number before another call overwrites it.
 */
#include "posix/errno_table.h"

#include <array>
#include <cerrno>

namespace kestrune {

namespace {

using K = FailureKind;
using F = DeviceFault;
constexpr PlatformStatus failed(K kind) {
  return {kind, F::None};
}
constexpr PlatformStatus fault(F device_fault) {
  return {K::None, device_fault};
}
constexpr PlatformStatus because(PlatformStatus status, RefusalCause cause) {
  status.cause = cause;
  return status;
}

// One number may carry several meanings, since its sense depends on the call that failed: EACCES
// is both a lock held elsewhere and a missing permission. A new row needs the array size raised
// with it.
const std::array<ErrnoRow, 29> kErrnoTable{{
    {ENOENT, "ENOENT", failed(K::FileNotFound), kFolderMissing},
    {ENOTDIR, "ENOTDIR", failed(K::PathNotFound), kFolderMissing},
    {ENAMETOOLONG, "ENAMETOOLONG", failed(K::PathNotFound), 0},
    {ELOOP, "ELOOP", failed(K::PathNotFound), 0},
    {EMFILE, "EMFILE", failed(K::NoHandleFree), 0},
    {ENFILE, "ENFILE", failed(K::NoHandleFree), 0},
    {EACCES, "EACCES", failed(K::AccessDenied), kHeldElsewhere | kNotPermitted},
    {EPERM, "EPERM", failed(K::AccessDenied), kNotPermitted | kNoHardLinks},
    {EISDIR, "EISDIR", failed(K::AccessDenied), kNoUnnamedFiles},
    {EEXIST, "EEXIST", failed(K::AccessDenied), kNameTaken},
    {ENOTEMPTY, "ENOTEMPTY", failed(K::AccessDenied), 0},
    {EINVAL, "EINVAL", failed(K::AccessDenied),
     kNoUnnamedFiles | kNoNoReplaceRename | kNoExchange | kNoSingleFlush},
    {EOPNOTSUPP, "EOPNOTSUPP", failed(K::AccessDenied),
     kNoUnnamedFiles | kNoHardLinks | kNoExchange | kNoReservation | kNoSingleFlush},
    {ENOSYS, "ENOSYS", failed(K::AccessDenied),
     kNoNoReplaceRename | kNoHardLinks | kNoExchange | kNoSingleFlush},
    {EMLINK, "EMLINK", failed(K::AccessDenied), kNoHardLinks},
    {EFBIG, "EFBIG", because(failed(K::AccessDenied), RefusalCause::FileTooLarge), kDiskFull},
    {EINTR, "EINTR", failed(K::AccessDenied), kInterrupted},
    {EXDEV, "EXDEV", failed(K::NotSameDevice), 0},
    {EBUSY, "EBUSY", failed(K::SharingViolation), 0},
    {ETXTBSY, "ETXTBSY", failed(K::SharingViolation), 0},
    {EAGAIN, "EAGAIN", failed(K::LockViolation), kHeldElsewhere},
    {ENOSPC, "ENOSPC", because(failed(K::NoDirectoryEntry), RefusalCause::DiskFull), kDiskFull},
    {EDQUOT, "EDQUOT", because(failed(K::NoDirectoryEntry), RefusalCause::DiskFull), kDiskFull},
    {EROFS, "EROFS", because(fault(F::WriteProtected), RefusalCause::ReadOnlyMount), 0},
    {ENOMEDIUM, "ENOMEDIUM", fault(F::DriveNotReady), 0},
    {EMEDIUMTYPE, "EMEDIUMTYPE", fault(F::UnknownMedium), 0},
    {ENXIO, "ENXIO", fault(F::UnknownUnit), 0},
    {ENODEV, "ENODEV", fault(F::UnknownUnit), 0},
    {EIO, "EIO", fault(F::GeneralFailure), 0},
}};

// The first match wins, so a second row for the same number would never be reached.
const ErrnoRow* row_of(int error_number) {
  for (const auto& row : kErrnoTable) {
    if (row.error_number == error_number) return &row;
  }
  return nullptr;
}

// A number without a row has no meaning at all, so each question answers false for it.
bool means(int error_number, ErrnoMeaning meaning) {
  const ErrnoRow* row = row_of(error_number);
  return row != nullptr && (row->meanings & meaning) != 0;
}

}  // namespace

std::span<const ErrnoRow> errno_table() {
  return kErrnoTable;
}

// Zero has no row either and would come out as access denied: ask only after a call has failed.
PlatformStatus status_from_errno(int error_number) {
  const ErrnoRow* row = row_of(error_number);
  return row != nullptr ? row->status : failed(K::AccessDenied);  // no known reason
}

// ENOENT becomes PathNotFound here, where status_from_errno gives FileNotFound.
PlatformStatus folder_status_from_errno(int error_number) {
  return folder_is_missing(error_number) ? failed(K::PathNotFound)
                                         : status_from_errno(error_number);
}

// Device faults pass through with their cause, as EROFS does; any other number becomes plain
// access denied, so ENOSPC loses its DiskFull cause.
PlatformStatus refusal_status_from_errno(int error_number) {
  const PlatformStatus status = status_from_errno(error_number);
  return status.fault != F::None ? status : failed(K::AccessDenied);
}

// EACCES and EPERM become a write-protect fault without a cause; EROFS gives the same fault but
// keeps ReadOnlyMount.
PlatformStatus rename_status_from_errno(int error_number) {
  return means(error_number, kNotPermitted) ? fault(F::WriteProtected)
                                            : status_from_errno(error_number);
}

// True for EFBIG too, though its status is AccessDenied and not NoDirectoryEntry.
bool disk_is_full(int error_number) {
  return means(error_number, kDiskFull);
}
bool cannot_hold_unnamed_files(int error_number) {
  return means(error_number, kNoUnnamedFiles);
}
bool cannot_rename_without_replacing(int error_number) {
  return means(error_number, kNoNoReplaceRename);
}
// POSIX lets a refused fcntl lock report EACCES or EAGAIN, so this fits only a locking call.
bool held_by_another_process(int error_number) {
  return means(error_number, kHeldElsewhere);
}
bool cannot_make_hard_links(int error_number) {
  return means(error_number, kNoHardLinks);
}
bool cannot_exchange_names(int error_number) {
  return means(error_number, kNoExchange);
}
bool reserves_nothing(int error_number) {
  return means(error_number, kNoReservation);
}
bool cannot_flush_alone(int error_number) {
  return means(error_number, kNoSingleFlush);
}
bool name_is_taken(int error_number) {
  return means(error_number, kNameTaken);
}
bool folder_is_missing(int error_number) {
  return means(error_number, kFolderMissing);
}
bool was_interrupted(int error_number) {
  return means(error_number, kInterrupted);
}

}  // namespace kestrune
