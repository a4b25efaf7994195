// The MS-DOS services a run stands on: files, names, searches, drives. Every caller
// of the program's layers uses them; the host maps them onto POSIX, and a check's dry
// platform answers them as the host would while it changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform_types.h"

namespace kestrune {

// Names passed to these services are FullPath texts: a drive letter, ':', and an
// absolute path in upper case with '\' or '/' separators.
class DosServices {
 public:
  virtual ~DosServices() = default;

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
  /// host's names are as before the rename, but a search sees it as made; any other use
  /// of the two names makes it at once. PlatformStatus::changed() also where another
  /// program made a file under the new name in the moment since it was found free.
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
};

}  // namespace kestrune
