// Platform file services: the MS-DOS services the text channels, names and error
// report stand on. The host implementation maps them onto POSIX; a fault-injecting
// wrapper makes chosen calls fail for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_memory.h"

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

struct PlatformStatus {
  FailureKind kind = FailureKind::None;
  DeviceFault fault = DeviceFault::None;

  bool ok() const { return kind == FailureKind::None && fault == DeviceFault::None; }
  bool sharing_conflict() const {
    return kind == FailureKind::SharingViolation || kind == FailureKind::LockViolation;
  }
  static PlatformStatus failed(FailureKind k) { return {k, DeviceFault::None}; }
  static PlatformStatus critical(DeviceFault f) { return {FailureKind::None, f}; }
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

using FileHandle = int;
inline constexpr FileHandle kNoHandle = -1;

enum class OpenAccess : std::uint8_t { ReadOnly, WriteOnly };
enum class StandardStream : std::uint8_t { Input = 0, Output = 1 };

// The state of one directory search, between its first and its next matches.
struct DirectorySearch {
  std::vector<std::string> pending;  // matches not yet delivered, the next one last
};

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// Names passed to these services are FullPath texts: a drive letter, ':', and an
// absolute path in upper case with '\' or '/' separators.
class Platform {
 public:
  virtual ~Platform() = default;

  /// ReadOnly: the existing file, to read from its start. WriteOnly: a new empty file
  /// that takes the name, with everything written to it, only at `close`; until then
  /// the name keeps what it had. FileNotFound when the name does not exist.
  virtual PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) = 0;
  /// As open_file(WriteOnly), also where the name does not exist yet.
  virtual PlatformResult<FileHandle> create_file(std::string_view full_name) = 0;
  /// Up to `into.size()` bytes from the current position; 0 at the end of the file.
  virtual PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) = 0;
  /// The rest of a file opened for reading, from the current position to its end as
  /// it stands, in memory that stays readable until the handle is closed; later reads
  /// go on from that end. After it lie what was appended to the file since, if
  /// anything, then at least 16 zero bytes. Empty where the platform does not lay the
  /// file in memory: the caller reads it instead.
  virtual PlatformResult<std::span<const std::uint8_t>> view_rest(FileHandle) { return {}; }
  /// The count written; fewer than given means the disk is full. An empty write cuts
  /// the file at the current position.
  virtual PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) = 0;
  /// The most bytes that one `write` to a file opened for writing may hand over with
  /// the outcome of handing them over in pieces of 512: where the platform gathers the
  /// pieces anyway, and on a full disk takes as many bytes of a larger piece as the
  /// pieces of 512 would have reached. 512 where it does not.
  virtual std::size_t largest_write(FileHandle) { return 512; }
  /// Advice on a file opened for writing: its bytes are about to be gathered from far
  /// apart, slowly against their writing, so the platform may write its large
  /// buffers while the next ones are gathered. Changes nothing but the speed.
  virtual void expect_slow_gathering(FileHandle) {}
  /// Whether a close failed because a file read through its view was cut short by
  /// another program meanwhile, so that what the view gave could not be trusted.
  virtual bool a_read_file_was_cut() { return false; }
  /// Moves to the end of the file and gives that position.
  virtual PlatformResult<std::uint64_t> seek_to_end(FileHandle h) = 0;
  /// Frees the handle; a file opened for writing is on the disk, complete, and takes
  /// its name in one step. On failure the name keeps what it had.
  virtual PlatformStatus close(FileHandle h) = 0;
  /// Gives the handle up without closing it as above: a file opened for writing never
  /// takes its name, and the name keeps what it had. Never fails.
  virtual void discard(FileHandle h) = 0;
  /// Holds an open file against every other run for as long as it stays open; a
  /// sharing violation when another run holds it.
  virtual PlatformStatus hold_for_run(FileHandle h) = 0;
  /// Holds an open file against runs for as long as it stays open, but not against
  /// others that hold it so: a sharing violation while a run holds it.
  virtual PlatformStatus hold_for_reading(FileHandle h) = 0;
  /// Puts every file closed and every name changed so far on stable storage.
  virtual PlatformStatus flush_changes() = 0;
  /// The file is gone; access denied for a read-only file.
  virtual PlatformStatus delete_file(std::string_view full_name) = 0;
  /// The old file bears the new name, in one step, never over an existing name and
  /// never across drives; nothing changes on failure.
  virtual PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) = 0;
  /// Gives the listing's name the bytes of the backup, in one step, and keeps the
  /// backup: what another program put under that name since (an upload processor's
  /// new file) is kept after them. Where nothing bears the name, the backup is renamed
  /// to it, as rename_file does.
  virtual PlatformStatus merge_back(std::string_view backup, std::string_view listing) = 0;
  /// Whether the file is one that a run renamed away from another name and did not
  /// finish with: the run was cut off before a new file took that name or the file was
  /// given it back. False where the file system keeps no such mark.
  virtual PlatformResult<bool> left_unfinished(std::string_view full_name) = 0;
  /// Whether the first name is a symbolic link that leads to the file the second one
  /// names, so that deleting the second would take what the first leads to.
  virtual PlatformResult<bool> leads_to(std::string_view link_name, std::string_view file_name) = 0;
  /// The names of the host files that the name could mean, where more than one differ
  /// only in letter case (which DOS never had); empty where it means one file or none.
  virtual PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) = 0;
  /// Whether every file closed so far took the owner and group of the file it
  /// replaced; only root or that owner may give them.
  virtual bool owners_kept() = 0;
  /// The first ordinary file matching the pattern's last component, upper case as name
  /// part, dot and extension; never hidden or system files or folders.
  virtual PlatformResult<std::string> find_first(std::string_view pattern,
                                                 DirectorySearch& search) = 0;
  /// The next match of the search; FileNotFound when there is none.
  virtual PlatformResult<std::string> find_next(DirectorySearch& search) = 0;
  /// The MS-DOS attributes of a name (kReadOnlyAttribute, ...), changing nothing;
  /// FileNotFound when nothing bears it.
  virtual PlatformResult<std::uint8_t> attributes(std::string_view full_name) = 0;
  /// The drive that a name without a drive letter refers to.
  virtual char current_drive() = 0;
  /// The drive's current directory without drive and leading separator; empty at the
  /// root. Fails for a drive that does not exist.
  virtual PlatformResult<std::string> current_directory(char drive) = 0;
  /// Whether standard input or output is the console.
  virtual bool is_console(StandardStream stream) = 0;
  /// The MS-DOS version the platform stands for.
  virtual DosVersion version() = 0;
  // Where the large tables of a listing take their memory from.
  virtual LargeMemory& large_memory() { return heap_memory(); }
};

}  // namespace kestrune
