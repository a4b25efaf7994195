#include "host/drive_map.h"

#include <limits.h>

#include <algorithm>

#include "platform/bytes.h"

namespace kestrune {

namespace {

std::string real_folder(const SystemCalls& calls, const std::string& folder) {
  char buffer[PATH_MAX];
  return calls.real_path(folder.c_str(), buffer) != nullptr ? std::string(buffer) : folder;
}

// Whether the host folder holds the path, or is it.
bool holds(const std::string& folder, const std::string& path) {
  return path == folder || folder == "/" ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

}  // namespace

DriveSettings drives_from_environment(const SystemCalls& calls) {
  DriveSettings settings;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("KESTRUNE_DRIVE_") + letter;
    const char* value = calls.environment(variable.c_str());
    if (value != nullptr && *value != '\0') settings.drives.push_back({letter, value});
  }
  char buffer[PATH_MAX];
  settings.working_directory =
      calls.working_directory(buffer, sizeof buffer) != nullptr ? buffer : ".";
  if (std::none_of(settings.drives.begin(), settings.drives.end(),
                   [](const DriveFolder& d) { return d.letter == 'C'; })) {
    settings.drives.push_back({'C', settings.working_directory});
  }
  return settings;
}

DriveMap::DriveMap(const std::vector<DriveFolder>& drives, const std::string& working_directory,
                   const SystemCalls& calls) {
  for (const DriveFolder& d : drives)
    folders_[to_upper(d.letter)] = real_folder(calls, d.folder);
  const std::string cwd = real_folder(calls, working_directory);
  std::size_t deepest = 0;
  for (const auto& [letter, folder] : folders_) {
    if (!holds(folder, cwd) || folder.size() < deepest) continue;
    deepest = folder.size();
    current_drive_ = letter;
    std::string below = cwd.substr(std::min(cwd.size(), folder == "/" ? 1 : folder.size() + 1));
    std::replace(below.begin(), below.end(), '/', '\\');
    current_directory_ = upper_ascii(below);
  }
}

PlatformResult<std::string> DriveMap::current_directory(char drive) const {
  const char letter = to_upper(drive);
  if (folders_.find(letter) == folders_.end()) {
    return {{}, PlatformStatus::failed(FailureKind::PathNotFound)};
  }
  return {letter == current_drive_ ? current_directory_ : std::string(), {}};
}

}  // namespace kestrune
