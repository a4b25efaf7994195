// A platform that holds its files in memory, so that fuzzing and benchmarks of the
// inner parts never touch the disk.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"

namespace kestrune::test {

class MemoryPlatform : public Platform {
 public:
  std::map<std::string, std::string> files;  // FullPath text -> contents
  // Whether a file is given as a view (followed by bytes "appended" since, which the
  // file does not hold, and zeros), as the host does, rather than only read.
  bool gives_views = false;
  // The date each file was last written, where not `default_date`; and today's date.
  std::map<std::string, DosDate> dates;
  DosDate default_date{1995, 6, 1};
  DosDate today_date{1995, 6, 30};
  // Whether a search finds files: "*.*" every file of the folder, any other pattern
  // the file of that name. Without it no search finds anything.
  bool searches = false;

  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::span<const std::uint8_t>> view_rest(FileHandle h) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformResult<DosDate> file_date(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
  void discard(FileHandle h) override { close(h); }
  PlatformStatus hold_for_run(FileHandle) override { return {}; }
  PlatformStatus hold_for_reading(FileHandle) override { return {}; }
  PlatformStatus flush_changes() override { return {}; }
  PlatformStatus delete_file(std::string_view) override { return {}; }
  PlatformStatus rename_file(std::string_view, std::string_view) override { return {}; }
  PlatformStatus rename_back(std::string_view, std::string_view) override { return {}; }
  PlatformResult<NameAlias> alias_of(std::string_view, std::string_view) override { return {}; }
  PlatformResult<std::vector<std::string>> case_twins(std::string_view) override { return {}; }
  bool owners_kept() override { return true; }
  PlatformResult<std::string> find_first(std::string_view pattern,
                                         DirectorySearch& search) override;
  PlatformResult<std::string> find_next(DirectorySearch& search) override;
  PlatformResult<std::uint8_t> attributes(std::string_view full_name) override {
    if (files.count(std::string(full_name)) == 0)
      return {0, PlatformStatus::failed(FailureKind::FileNotFound)};
    return {kArchiveAttribute, {}};
  }
  char current_drive() override { return 'C'; }
  PlatformResult<std::string> current_directory(char drive) override;
  bool is_console(StandardStream) override { return false; }
  DosVersion version() override { return {6, 22}; }
  DosDate today() override { return today_date; }

 private:
  struct Open {
    std::string name;
    std::size_t position = 0;
    std::string view;  // the bytes of its view, which stay until it is closed
  };
  std::map<FileHandle, Open> open_;
  FileHandle next_handle_ = 5;
};

}  // namespace kestrune::test
