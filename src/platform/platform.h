// Platform file services: the MS-DOS services the text channels, names and error
// report stand on. The host implementation maps them onto POSIX; a fault-injecting
// wrapper makes chosen calls fail for tests.
#pragma once

#include <compare>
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

// What the host knows of why it refused, for the operator's words. It changes no
// RunError but that a full disk is one whichever call meets it; a short write (no
// failure) may carry it too.
enum class RefusalCause : std::uint8_t {
  None,
  FolderNotWritable,  // the running user may not write to (or search) the folder
  FileReadOnly,       // the file's owner-write bit is clear
  ReadOnlyMount,      // the file system is mounted read-only
  LockedElsewhere,    // another process holds a lock on the file
  DiskFull,           // no free space, inode or quota left (ENOSPC, EDQUOT)
  FileTooLarge,       // the process's file-size limit (EFBIG: ulimit -f)
  BrokenLink,         // the name is a symbolic link that leads nowhere
  FileUnchangeable,   // the file is immutable or append-only (chattr +i, +a)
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

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// A date as DOS keeps it for a file and as its clock gives it: the local date.
struct DosDate {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  auto operator<=>(const DosDate&) const = default;
};

// Names passed to these services are FullPath texts: a drive letter, ':', and an
// absolute path in upper case with '\' or '/' separators.
class Platform {
 public:
  virtual ~Platform() = default;

  // The MS-DOS services: files, names, searches, drives.

  /// ReadOnly: the existing file, to read from its start. WriteOnly: a new empty file
  /// that takes the name, with everything written to it, only at `close`; until then
  /// the name keeps what it had. FileNotFound when the name does not exist. The name
  /// a file was renamed away from (rename_file) may still bear it on the host: it is
  /// the file being replaced, never a file to refuse.
  virtual PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) = 0;
  /// As open_file(WriteOnly), also where the name does not exist yet.
  virtual PlatformResult<FileHandle> create_file(std::string_view full_name) = 0;
  /// Up to `into.size()` bytes from the current position; 0 at the end of the file.
  virtual PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) = 0;
  /// The count written; fewer than given means the disk is full. An empty write cuts
  /// the file at the current position.
  virtual PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) = 0;
  /// Moves to the end of the file and gives that position.
  virtual PlatformResult<std::uint64_t> seek_to_end(FileHandle h) = 0;
  /// The local date on which the open file was last written.
  virtual PlatformResult<DosDate> file_date(FileHandle h) = 0;
  /// Frees the handle; a file opened for writing is on the disk, complete, and takes
  /// its name in one step. On failure the name keeps what it had. Where the name
  /// still bears the file renamed away from it, the new file takes the name only over
  /// that very file, unchanged since it was opened for reading: else
  /// PlatformStatus::changed(), and the name keeps what it has.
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
  /// never across drives; nothing changes on failure. On a platform that replaces
  /// files in one step (the host), a rename within a folder is the start of one: the
  /// new name reads the file, and a new file opened under the old name while it is
  /// read takes the old name at its close, over that file unchanged, as the file takes
  /// the new one (else PlatformStatus::changed(), and the names stay). Until then the
  /// host's names are as before the rename; any other use of the two names makes the
  /// rename at once. PlatformStatus::changed() also where another program made a file
  /// under the new name in the moment since it was found free.
  virtual PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) = 0;
  /// The first ordinary file matching the pattern's last component, upper case as name
  /// part, dot and extension; never hidden or system files or folders.
  virtual PlatformResult<std::string> find_first(std::string_view pattern,
                                                 DirectorySearch& search) = 0;
  /// The next match of the search; FileNotFound when there is none.
  virtual PlatformResult<std::string> find_next(DirectorySearch& search) = 0;
  /// Whether the user this process runs as may use the file as a run does, asked of
  /// the host's permissions and mounts, changing nothing; for a name that is not
  /// there, only its folder is asked about. A platform without users permits it.
  virtual PermissionCheck permission_for(std::string_view /*full_name*/, FileUse /*use*/) {
    return {};
  }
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
  /// Today's local date.
  virtual DosDate today() = 0;

  // The host's answers for an unattended run: whether another program changed the
  // listing meanwhile, how to undo a rename, what a name really shows, and holds
  // against other runs. A platform without such programs keeps the defaults.

  /// Whether the file open for reading, renamed away from a name by rename_file, has
  /// changed since it was opened: another program wrote to it, cut it short, opened
  /// it to write, or put another file under that name. What was read of it is then
  /// to be read again.
  virtual bool changed_since_opened(FileHandle) { return false; }
  /// Undoes rename_file(listing, backup): the file bears the listing's name again, and
  /// the backup's name is gone (on the host, where the names were not changed yet,
  /// nothing changes). Where this run renamed nothing to the backup's name (there was
  /// no listing), the backup is renamed to the listing's name, never over another file.
  virtual PlatformStatus rename_back(std::string_view backup, std::string_view listing) = 0;
  /// Whether the first name shows what deleting the second would take: it is a
  /// symbolic link to the second one's file, or a mount point, whose file is not the
  /// folder's own. A second name of one file (a hard link) is no such name.
  virtual PlatformResult<NameAlias> alias_of(std::string_view name, std::string_view other) = 0;
  /// Holds the folder of the name against other runs (of this board or another that
  /// names the same folder) until the next hold or let_folder_go. Where another
  /// process holds it, `wait` is told who and for how long the run waits at most,
  /// and the run's own hold (hold_for_run) is let go while it waits, so that the
  /// board's next run is not turned away meanwhile; it is taken again after. A
  /// sharing violation when the folder is not let go in time, or `wait` gives up.
  /// Where the file system has no locks, nothing is held.
  virtual PlatformStatus hold_folder(std::string_view /*full_name*/, FolderWait& /*wait*/) {
    return {};
  }
  /// Lets the folder held by hold_folder go.
  virtual void let_folder_go() {}
  /// The folder of the name is read anew at its next look-up or search, for what
  /// other programs added to it or took from it since it was last read.
  virtual void look_afresh(std::string_view /*full_name*/) {}
  /// The names of the host files that the name could mean, where more than one differ
  /// only in letter case (which DOS never had); empty where it means one file or none.
  virtual PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) = 0;
  /// Whether every file closed so far took the owner and group of the file it
  /// replaced; only root or that owner may give them.
  virtual bool owners_kept() = 0;
  /// Whether the name is a symbolic link on the host, and where it leads, for the
  /// operator's lines. A platform without links has none.
  virtual SymbolicLink symbolic_link(std::string_view /*full_name*/) { return {}; }
  /// Where a new file in the place of the named one would belong to another user
  /// (only root or the file's owner may give a file its owner): the two users; an
  /// empty owner where it would keep it, or nothing is there.
  virtual OwnerChange owner_change(std::string_view /*full_name*/) { return {}; }

  // Speed: advice and ways to do the same work faster. They change no outcome.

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
