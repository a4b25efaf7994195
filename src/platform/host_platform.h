// The platform services on a POSIX host, with the board's drive letters mapped
// onto host folders (see docs/host-mapping.md).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls.h"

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

  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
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
  // Where a FullPath lies on the host: its folder and the entry its last component
  // names, found without regard to case.
  struct HostName {
    PlatformStatus status;  // PathNotFound when the drive or a folder is missing
    std::string folder;     // host path of the folder that holds the last component
    std::string component;  // the last component as the FullPath spells it
    std::string existing;   // the host entry it names, empty when there is none
    std::string key;        // the FullPath with '\' separators, for the names seen
    std::string host_path() const { return folder + "/" + existing; }
  };
  HostName resolve(std::string_view full_name) const;
  std::string name_for_new_entry(const HostName& where, std::string_view model) const;

  const SystemCalls& calls_;
  std::map<char, std::string> drives_;
  char current_drive_ = 'C';
  std::string current_directory_;
  // The host name last seen at each FullPath, so that new names keep the board's case.
  std::map<std::string, std::string> seen_names_;
};

// The component with the letter case of the model name, position by position.
std::string styled_like(std::string_view component, std::string_view model);

}  // namespace kestrune
