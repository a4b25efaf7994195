// The board's drive letters on host folders (see docs/host-mapping.md): which folder
// each drive stands for, the current drive and its current directory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/system_calls.h"
#include "platform/platform.h"

namespace kestrune {

struct DriveFolder {
  char letter;         // 'A' to 'Z'
  std::string folder;  // host folder the drive's root stands for
};

// The drives that KESTRUNE_DRIVE_<L> names, and the working directory.
struct DriveSettings {
  std::vector<DriveFolder> drives;  // drive C is the working directory unless named
  std::string working_directory;
};
DriveSettings drives_from_environment(const SystemCalls& calls);

class DriveMap {
 public:
  // Drive folders reached through symbolic links are resolved to their real folders.
  DriveMap(const std::vector<DriveFolder>& drives, const std::string& working_directory,
           const SystemCalls& calls);

  // Each drive letter, upper case, with its real host folder.
  const std::map<char, std::string>& folders() const { return folders_; }
  // The drive whose folder holds the working directory (the deepest), else C.
  char current_drive() const { return current_drive_; }
  // The working directory below the current drive's folder, upper case with '\'
  // separators; every other drive's is its root. Fails for a drive that does not exist.
  PlatformResult<std::string> current_directory(char drive) const;

 private:
  std::map<char, std::string> folders_;
  char current_drive_ = 'C';
  std::string current_directory_;
};

}  // namespace kestrune
