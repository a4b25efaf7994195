// How the host reads the errno of a refused call: the one table that fits it to the
// platform's failure kinds and device faults, and that answers the few other
// questions the host asks of a refusal (is the disk full, can this file system hold
// files without names...). docs/host-mapping.md lists it; a test keeps the two in step.
#pragma once

#include <cerrno>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

// What else an errno tells the host, besides the failure it becomes.
enum ErrnoMeaning : std::uint16_t {
  kDiskFull = 1 << 0,           // there is no room for the bytes
  kNoUnnamedFiles = 1 << 1,     // the file system cannot hold a file without a name
  kNoNoReplaceRename = 1 << 2,  // the file system cannot rename without replacing
  kHeldElsewhere = 1 << 3,      // another process holds a lock on the file
  kNameTaken = 1 << 4,          // the name exists already
  kFolderMissing = 1 << 5,      // a folder on the way is not there
  kInterrupted = 1 << 6,        // a signal came before the call was done
  kNotPermitted = 1 << 7,       // the process may not change the folder or file
  kNoHardLinks = 1 << 8,        // the file system cannot make hard links (FAT, FUSE), or
                                // not of this file (not the process's own, too many)
  kNoExchange = 1 << 9,         // the file system cannot exchange two names in one step
  kNoReservation = 1 << 10,     // the file system reserves no disk space ahead of writes
  kNoSingleFlush = 1 << 11,     // the file system cannot flush this one file or folder
};

struct ErrnoRow {
  int error_number;
  std::string_view name;  // as <cerrno> spells it
  PlatformStatus status;
  std::uint16_t meanings;  // ErrnoMeaning bits
};

// Every errno the host knows by name; any other is a refusal without a known reason.
std::span<const ErrnoRow> errno_table();

PlatformStatus status_from_errno(int error_number);
// The same, of the errno the last failed call left.
inline PlatformStatus errno_status() {
  return status_from_errno(errno);
}
// The refusal of a folder on the way to a name: one that is not there is a path not
// found, whatever the call.
PlatformStatus folder_status_from_errno(int error_number);

// A refusal that leaves the call undone, never to be taken for a missing name (an
// entry of a folder that cannot be looked at, a lock that cannot be taken): access
// denied, or the device's fault.
PlatformStatus refusal_status_from_errno(int error_number);
// The refusal of a rename: one the process is not permitted is a permission problem
// (Permission denied), never taken for a name that exists already.
PlatformStatus rename_status_from_errno(int error_number);

bool disk_is_full(int error_number);
bool cannot_hold_unnamed_files(int error_number);
bool cannot_rename_without_replacing(int error_number);
bool held_by_another_process(int error_number);
bool name_is_taken(int error_number);
bool cannot_make_hard_links(int error_number);
bool cannot_exchange_names(int error_number);
bool reserves_nothing(int error_number);
bool cannot_flush_alone(int error_number);
bool folder_is_missing(int error_number);
bool was_interrupted(int error_number);

}  // namespace kestrune
