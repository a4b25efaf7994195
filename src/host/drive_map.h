// The board's drive letters on host folders (see docs/host-mapping.md): which folder
// each drive stands for and who said so, the current drive and its current directory,
// and what to tell the operator when a drive is not where a name needs it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_view.h"
#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

// Where a drive's folder was named.
enum class DriveSource : std::uint8_t {
  CommandLine,       // -C DIR, --board DIR, --drive X=DIR
  Variable,          // KESTRUNE_DRIVE_<L>
  WorkingDirectory,  // drive C, named by neither
};

struct DriveFolder {
  char letter;         // 'A' to 'Z'
  std::string folder;  // host folder the drive's root stands for, as given
  DriveSource source = DriveSource::CommandLine;
};

struct DriveSettings {
  std::vector<DriveFolder> drives;  // drive C is the working directory unless named
  std::string working_directory;
  std::string empty_variables{};  // letters whose variable is set but empty: they map nothing
};

// The drives of a run. A drive given on the command line (`given`; of two for one
// letter, the later) wins over its KESTRUNE_DRIVE_<L>; drive C named by neither is
// the working directory.
DriveSettings drive_settings(const std::vector<DriveFolder>& given, const SystemCalls& calls);

class DriveMap {
 public:
  // Drive folders reached through symbolic links are resolved to their real folders.
  DriveMap(DriveSettings settings, const SystemCalls& calls);

  // Each drive letter, upper case, with its real host folder.
  const std::map<char, std::string>& folders() const { return folders_; }
  // The drive whose folder holds the working directory (the deepest), else C.
  char current_drive() const { return current_drive_; }
  // The working directory below the current drive's folder, upper case with '\'
  // separators; every other drive's is its root. Fails for a drive that does not exist.
  PlatformResult<std::string> current_directory(char drive) const;

  // For the operator's messages: what may be wrong with the drive's mapping.
  DriveNote note(char letter) const;
  // The board's name of a host folder (the deepest drive that holds it), "" when no
  // drive holds it, nothing when the path is no folder.
  std::optional<std::string> board_name_of_folder(std::string_view host_path) const;

 private:
  HostCalls calls_;
  DriveSettings settings_;
  std::map<char, std::string> folders_;
  char current_drive_ = 'C';
  std::string current_directory_;
};

}  // namespace kestrune
