// The platform services on a POSIX host, with the board's drive letters mapped onto
// host folders (see docs/host-mapping.md).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/host_names.h"
#include "host/system_calls.h"
#include "platform/platform.h"

namespace kestrune {

class HostPlatform : public Platform {
 public:
  struct DriveFolder {
    char letter;         // 'A' to 'Z'
    std::string folder;  // host folder the drive's root stands for
  };

  // Drives from KESTRUNE_DRIVE_<L>; drive C is the working directory unless mapped.
  static HostPlatform from_environment();

  HostPlatform(const std::vector<DriveFolder>& drives, const std::string& working_directory,
               const SystemCalls& calls = posix_system_calls());
  HostPlatform(HostPlatform&&) = default;
  ~HostPlatform() override;

  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
  void discard(FileHandle h) override;
  PlatformStatus hold_for_run(FileHandle h) override;
  PlatformStatus flush_changes() override;
  PlatformStatus delete_file(std::string_view full_name) override;
  PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) override;
  PlatformResult<std::string> find_first(std::string_view pattern,
                                         DirectorySearch& search) override;
  PlatformResult<std::string> find_next(DirectorySearch& search) override;
  char current_drive() override { return current_drive_; }
  PlatformResult<std::string> current_directory(char drive) override;
  bool is_console(StandardStream stream) override;
  DosVersion version() override { return {6, 22}; }

 private:
  // A file open for writing: a new file in the folder of its name, which takes the
  // name at its close.
  struct NewListing {
    std::string folder;
    std::string name;       // the host name it takes
    std::string key;        // the FullPath it was opened under
    bool replaces = false;  // the name exists: the new file takes its place
    mode_t mode = 0;        // the permission bits of the file it replaces
    int guard = -1;         // the file it replaces, locked until then
    std::string temporary;  // the path of its temporary name, if it has one
  };
  struct OpenFile {
    explicit OpenFile(HostFile f) : file(f) {}
    HostFile file;
    std::unique_ptr<NewListing> writing;  // null for a file open for reading
  };

  PlatformResult<FileHandle> open_for_writing(std::string_view full_name, bool create);
  PlatformStatus hold_for_replacing(const FolderEntry& existing, NewListing& listing);
  PlatformResult<FileHandle> open_for_reading(const HostName& where);
  PlatformResult<int> new_file_in(const std::string& folder, std::string& temporary);
  int unnamed_file_in(const std::string& folder);
  PlatformStatus give_name(int fd, NewListing& listing);
  PlatformStatus move_noreplace(const std::string& from, const std::string& to);
  std::string temporary_path(const std::string& folder);
  void release(FileHandle h, OpenFile& open);
  OpenFile* find(FileHandle h);

  const SystemCalls* calls_;
  std::map<char, std::string> drives_;
  char current_drive_ = 'C';
  std::string current_directory_;
  HostNames names_;
  std::map<FileHandle, OpenFile> open_;
  std::set<std::string> changed_folders_;  // to be flushed
  unsigned temporaries_made_ = 0;
  // Unnamed files made ahead in one go, for new listings anywhere in one mount: after a
  // flush, the making of a file waits for the disk, so a batch pays that wait once.
  struct Spares {
    unsigned long long mount = 0;
    std::vector<int> files;
    std::size_t batch = 0;  // how many the last batch made
  };
  Spares spares_;
  void drop_spares();
  bool unnamed_files_ = true;  // new files are made without a name (O_TMPFILE)
};

}  // namespace kestrune
