// What the platform's services answer with: failure kinds and device faults, the
// host's causes, and the small records the services hand back.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Why a service refused. The numbers are the MS-DOS error codes they stand for.
enum class FailureKind : std::uint8_t {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  NoHandleFree = 4,
  AccessDenied = 5,
  NotSameDevice = 17,
  SharingViolation = 32,
  LockViolation = 33,
  NoDirectoryEntry = 82,
};

// Critical faults of a drive or device, reported apart from the failure kinds.
enum class DeviceFault : std::uint8_t {
  None,
  WriteProtected,
  UnknownUnit,
  OutOfPaper,
  WriteFault,
  DriveNotReady,
  UnknownMedium,
  DeviceNotReady,
  GeneralFailure,
};

// What the host knows of why it refused, for the operator's words. It changes no
// RunError but that a full disk is one whichever call meets it; a short write (no
// failure) may carry it too.
enum class RefusalCause : std::uint8_t {
  None,
  FolderNotWritable,    // the running user may not write to the folder
  FolderNotSearchable,  // the running user may not search the folder: no name in it is reached
  FileReadOnly,         // the file's owner-write bit is clear
  ReadOnlyMount,        // the file system is mounted read-only
  LockedElsewhere,      // another process holds a lock on the file
  DiskFull,             // no free space, inode or quota left (ENOSPC, EDQUOT)
  FileTooLarge,         // the process's file-size limit (EFBIG: ulimit -f)
  BrokenLink,           // the name is a symbolic link that leads nowhere
  FileUnchangeable,     // the file is immutable or append-only (chattr +i, +a)
};

struct PlatformStatus {
  FailureKind kind = FailureKind::None;
  DeviceFault fault = DeviceFault::None;
  // Nothing failed, but the file a new one was to replace changed since it was read
  // (another program wrote to it or put another file under its name): the new one
  // was not named, and is to be made again from the file as it stands now.
  bool changed_meanwhile = false;
  RefusalCause cause = RefusalCause::None;

  bool ok() const {
    return kind == FailureKind::None && fault == DeviceFault::None && !changed_meanwhile;
  }
  bool sharing_conflict() const {
    return kind == FailureKind::SharingViolation || kind == FailureKind::LockViolation;
  }
  static PlatformStatus failed(FailureKind k) { return {k, DeviceFault::None}; }
  static PlatformStatus critical(DeviceFault f) { return {FailureKind::None, f}; }
  static PlatformStatus changed() { return {FailureKind::None, DeviceFault::None, true}; }
  PlatformStatus because(RefusalCause why) const {
    PlatformStatus status = *this;
    status.cause = why;
    return status;
  }
};

template <class T>
struct PlatformResult {
  T value{};
  PlatformStatus status;
  bool ok() const { return status.ok(); }
};

// The MS-DOS attribute bits of a name.
inline constexpr std::uint8_t kReadOnlyAttribute = 0x01;
inline constexpr std::uint8_t kSystemAttribute = 0x04;
inline constexpr std::uint8_t kFolderAttribute = 0x10;
inline constexpr std::uint8_t kArchiveAttribute = 0x20;

// What a name shows besides a file of its own (Platform::alias_of).
enum class NameAlias : std::uint8_t {
  None,
  SymbolicLink,  // a link to the other name's file
  MountPoint,    // a file or file system mounted onto the name
};

// A name that is a symbolic link on the host (Platform::symbolic_link).
struct SymbolicLink {
  bool is_link = false;
  bool leads_nowhere = false;  // nothing is there where it leads
  std::string target;          // what the link holds, as the host spells it
};

// A file whose owner a new file made by this process in its place would not keep
// (Platform::owner_change): the names of its owner and of the user the process runs as.
struct OwnerChange {
  std::string owner;
  std::string run_user;
};

// What keeps the user a process runs as from a run's step (Platform::permission_for).
enum class PermissionRefusal : std::uint8_t {
  None,
  ReadOnlyMount,      // the file system that holds the folder is mounted read-only
  FolderNotWritable,  // the folder does not let this user make, rename and delete names
  FileNotReadable,    // the file does not let this user read it
};

// What a run does to a file: reads it, deletes it, or renames it (and makes a new one
// beside it).
enum class FileUse : std::uint8_t { Read, Delete, Rename };

struct PermissionCheck {
  PermissionRefusal refusal = PermissionRefusal::None;
  PlatformStatus status;  // what the run's own call would get where refused
};

using FileHandle = int;
inline constexpr FileHandle kNoHandle = -1;

enum class OpenAccess : std::uint8_t { ReadOnly, WriteOnly };
enum class StandardStream : std::uint8_t { Input = 0, Output = 1 };

// The state of one directory search, between its first and its next matches.
struct DirectorySearch {
  std::vector<std::string> pending;  // matches not yet delivered, the next one last
};

// Who holds a folder that a run waits for (Platform::hold_folder).
struct FolderHolder {
  int process = 0;        // 0 where not known
  std::string program;    // the name of its program, where known
  bool kestrune = false;  // a run of this program, of this board or another
};

// What a run does while it waits for a folder that another process holds.
class FolderWait {
 public:
  virtual ~FolderWait() = default;
  /// Told once, before the wait: who holds the folder, and how long the run waits.
  virtual void waiting_for(const FolderHolder& holder, int longest_seconds) = 0;
  /// Whether to wait no longer: the run was told to stop.
  virtual bool given_up() const = 0;
};

// A date as DOS keeps it for a file and as its clock gives it: the local date.
struct DosDate {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  auto operator<=>(const DosDate&) const = default;
};

struct DosVersion {
  int major = 0;
  int minor = 0;
};

}  // namespace kestrune
