// The platform services on a POSIX host, with the board's drive letters mapped onto
// host folders (see docs/host-mapping.md). This unit dispatches the services: the
// drives are host/drive_map, the names host/host_names, the making and naming of new
// files naming/new_files, the transaction by which a new listing takes the name of the
// one read naming/listing_naming, an open file's reads and writes host/host_file. The
// services on files are in host_platform.cpp, those on names in host_platform_names.cpp,
// those the listing upkeep adds (dates, a fresh look at a folder) in
// host_platform_uploads.cpp.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file.h"
#include "host/host_large_memory.h"
#include "host/host_names.h"
#include "naming/listing_naming.h"
#include "naming/new_files.h"
#include "platform/host_view.h"
#include "platform/platform.h"
#include "posix/file_attributes.h"
#include "posix/file_state.h"
#include "posix/system_calls.h"

namespace kestrune {

class HostPlatform : public Platform, public HostView {
 public:
  static constexpr long kMoment = 20'000'000;  // ns: wait_a_moment
  using DriveFolder = kestrune::DriveFolder;

  HostPlatform(const std::vector<DriveFolder>& drives, const std::string& working_directory,
               const SystemCalls& calls);
  explicit HostPlatform(DriveSettings drives, const SystemCalls& calls);
  // It stays where it is made: its memory keeps blocks that tables point into.
  HostPlatform(HostPlatform&&) = delete;
  ~HostPlatform() override;

  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::span<const std::uint8_t>> view_rest(FileHandle h) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  std::size_t largest_write(FileHandle h) override;
  void expect_slow_gathering(FileHandle h) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformResult<DosDate> file_date(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
  void discard(FileHandle h) override;
  PlatformStatus hold_for_run(FileHandle h) override;
  PlatformStatus hold_for_reading(FileHandle h) override;
  PlatformStatus flush_changes() override;
  PlatformStatus delete_file(std::string_view full_name) override;
  PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) override;
  PlatformStatus rename_back(std::string_view backup, std::string_view listing) override;
  PlatformResult<NameAlias> alias_of(std::string_view name, std::string_view other) override;
  PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) override;
  bool owners_kept() override { return owners_kept_; }
  SymbolicLink symbolic_link(std::string_view full_name) override;
  OwnerChange owner_change(std::string_view full_name) override;
  bool changed_since_opened(FileHandle h) override;
  PlatformStatus hold_folder(std::string_view full_name, FolderWait& wait) override;
  PlatformStatus hold_folder_for_reading(std::string_view full_name) override;
  void let_folder_go() override;
  void look_afresh(std::string_view full_name) override;
  void remove_leftovers(std::string_view full_name) override;
  void wait_a_moment() override { calls_.pause_for(kMoment); }
  PlatformResult<std::string> find_first(std::string_view pattern,
                                         DirectorySearch& search) override;
  PlatformResult<std::string> find_next(DirectorySearch& search) override;
  PermissionCheck permission_for(std::string_view full_name, FileUse use) override;
  PlatformResult<std::uint8_t> attributes(std::string_view full_name) override;
  char current_drive() override { return drives_.current_drive(); }
  PlatformResult<std::string> current_directory(char drive) override {
    return drives_.current_directory(drive);
  }
  bool is_console(StandardStream stream) override;
  LargeMemory& large_memory() override { return memory_; }
  DosVersion version() override { return {6, 22}; }
  DosDate today() override;

  std::string host_path(std::string_view full_name) override { return names_.host_path(full_name); }
  DriveNote drive_note(char letter) override { return drives_.note(letter); }
  std::optional<std::string> board_name_of_folder(std::string_view host_path) override {
    return drives_.board_name_of_folder(host_path);
  }
  std::string folder_access(std::string_view full_name, bool search = false) override;

 private:
  struct OpenFile {
    explicit OpenFile(HostFile f) : file(std::move(f)) {}
    HostFile file;
    std::unique_ptr<NewFile> writing;  // null for a file open for reading
  };
  struct HeldFolder {
    std::string path;
    int fd = -1;
  };
  PlatformResult<FileHandle> open_for_writing(std::string_view full_name, bool create);
  PlatformStatus hold_for_replacing(const FolderEntry& existing, NewFile& file,
                                    std::optional<FileAttributes>& keeps);
  void note_named(const NewFile& file, int fd);
  bool flush_folder(const std::string& folder, PlatformStatus& failure);
  bool flush_alone(int fd, PlatformStatus& failure);
  PlatformStatus flush_file_systems(const std::set<std::string>& folders);
  PlatformResult<FileHandle> open_for_reading(const HostName& where);
  PlatformStatus move(const HostName& from, const HostName& to, const std::string& name);
  PlatformStatus release(FileHandle h, OpenFile& open);
  PlatformStatus name_over_the_read(FileHandle h, NewFile& file);
  void reach_through(int fd, const std::string& folder);
  std::optional<std::string> folder_to_hold(std::string_view full_name);
  HeldFolder open_folder_to_hold(std::string_view full_name);
  void take_hold(const HeldFolder& opened);
  PlatformStatus settle_renames(std::string_view full_name);
  OpenFile* find(FileHandle h);
  bool view_cut(FileHandle h);

  // The area's folder the run holds: every call of the area reaches its names through
  // it (posix/system_calls.h). Made before the calls that read it.
  HeldFolderPath held_path_;
  HostCalls calls_;
  HostLargeMemory memory_;
  DriveMap drives_;
  HostNames names_;
  NewFiles new_files_;
  ListingNaming naming_{calls_, new_files_};
  std::map<FileHandle, OpenFile> open_;
  // To be flushed at the end: the folders whose names changed, the new files named
  // (each a folder and a descriptor of the file, kept only while they are few enough to
  // be flushed by themselves, each flush waiting for the disk), and the folders whose
  // file system is to be flushed whole.
  static constexpr std::size_t kMostSingleFlushes = 8;
  std::set<std::string> changed_folders_;
  std::size_t files_named_ = 0;
  std::vector<std::pair<std::string, int>> named_files_;
  std::set<std::string> flushed_whole_;
  HeldFolder held_folder_;
  int run_hold_ = -1;  // the file held for the run (hold_for_run)
  bool owners_kept_ = true;
};

}  // namespace kestrune
