/*
 * Gives DOS drive letters to host folders and translates between the two. The settings are
 * gathered first, from the command line, the environment and the working directory; the map built
 * from them resolves each folder with `real_path` and finds which drive the process stands in.
 * Path questions are answered from the resolved folders, while the notes for the operator quote
 * the folders as they were given. Containment is decided on path text alone, so both sides must be
 * resolved before they are compared.
 */
#include "host/drive_map.h"

#include <limits.h>

#include <algorithm>

#include "platform/bytes.h"

namespace kestrune {

namespace {

std::string variable_for(char letter) {
  std::string variable = "KESTRUNE_DRIVE_";
  variable.push_back(letter);
  return variable;
}

// A path that cannot be resolved, such as a missing folder, is kept as given, so its drive stays
// in the map and `note` can report it.
std::string real_folder(const HostCalls& calls, const std::string& folder) {
  char buffer[PATH_MAX];
  return calls.real_path(folder.c_str(), buffer) != nullptr ? std::string(buffer) : folder;
}

bool is_folder(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  return calls.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the host folder holds the path, or is it.
bool holds(const std::string& folder, const std::string& path) {
  // The '/' after the prefix keeps siblings apart: "/srv/bbs" holds "/srv/bbs/files" but not
  // "/srv/bbs2". The root needs its own case because it already ends in the separator.
  return path == folder || folder == "/" ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

// The path below the folder that holds it, without a leading '/'.
std::string below(const std::string& folder, const std::string& path) {
  // With "/srv/bbs" and "/srv/bbs/files" the cut is at 9, leaving "files". When both are the same
  // folder the cut would lie past the end, where `substr` throws; `min` makes the result empty
  // instead.
  return path.substr(std::min(path.size(), folder == "/" ? 1 : folder.size() + 1));
}

}  // namespace

DriveSettings drive_settings(const std::vector<DriveFolder>& given, const SystemCalls& calls) {
  DriveSettings settings;
  char buffer[PATH_MAX];
  settings.working_directory =
      calls.working_directory(buffer, sizeof buffer) != nullptr ? buffer : ".";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Searched from the back, so the last of several folders given for one letter wins.
    const auto on_command_line = std::find_if(
        given.rbegin(), given.rend(), [&](const auto& d) { return to_upper(d.letter) == letter; });
    const std::string variable = variable_for(letter);
    const char* value = calls.environment(variable.c_str());
    // Noted even when the command line maps the letter; `note` uses it to tell an empty variable
    // from an unset one.
    if (value != nullptr && *value == '\0') settings.empty_variables += letter;
    if (on_command_line != given.rend()) {
      settings.drives.push_back({letter, on_command_line->folder, DriveSource::CommandLine});
    } else if (value != nullptr && *value != '\0') {
      settings.drives.push_back({letter, value, DriveSource::Variable});
    } else if (letter == 'C') {
      settings.drives.push_back(
          {letter, settings.working_directory, DriveSource::WorkingDirectory});
    }
  }
  return settings;
}

DriveMap::DriveMap(DriveSettings settings, const SystemCalls& calls)
    : calls_(calls), settings_(std::move(settings)) {
  for (const DriveFolder& d : settings_.drives)
    folders_[to_upper(d.letter)] = real_folder(calls_, d.folder);
  const std::string cwd = real_folder(calls_, settings_.working_directory);
  std::size_t deepest = 0;
  for (const auto& [letter, folder] : folders_) {
    // The deepest folder holding the working directory wins: in "/srv/bbs/files", a drive at
    // "/srv/bbs" beats one at "/". Of equally long folders the one visited last is taken.
    if (!holds(folder, cwd) || folder.size() < deepest) continue;
    deepest = folder.size();
    current_drive_ = letter;
    std::string rest = below(folder, cwd);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    current_directory_ = upper_ascii(rest);
  }
}

PlatformResult<std::string> DriveMap::current_directory(char drive) const {
  const char letter = to_upper(drive);
  if (folders_.find(letter) == folders_.end()) {
    return {{}, PlatformStatus::failed(FailureKind::PathNotFound)};
  }
  // Only the current drive has a directory of its own; any other mapped drive answers with an
  // empty string, its root.
  return {letter == current_drive_ ? current_directory_ : std::string(), {}};
}

DriveNote DriveMap::note(char drive_letter) const {
  const char letter = to_upper(drive_letter);
  const std::string variable = variable_for(letter);
  const bool empty_variable = settings_.empty_variables.find(letter) != std::string::npos;
  const std::string remedy =
      letter == 'C' ? "set " + variable + " to the board's folder, or give -C DIR"
                    : "set " + variable + " to its folder, or give --drive " + letter + "=DIR";
  // Of two settings for one letter the later counts, as it did for the map.
  const auto drive =
      std::find_if(settings_.drives.rbegin(), settings_.drives.rend(),
                   [&](const DriveFolder& d) { return to_upper(d.letter) == letter; });
  if (drive == settings_.drives.rend()) {
    const std::string why = empty_variable
                                ? variable + " is set but empty, so there is no drive " + letter
                                : std::string("drive ") + letter + " is not mapped";
    return {why + ": " + remedy, true};
  }
  // The flag is false for the working directory, which still gives a usable drive C, and true
  // where the letter has no folder behind it.
  switch (drive->source) {
    case DriveSource::WorkingDirectory:
      return {variable + (empty_variable ? " is set but empty" : " is not set") +
                  ", so drive C is the working directory " + drive->folder + ": " + remedy,
              false};
    case DriveSource::Variable:
      if (!is_folder(calls_, drive->folder))
        return {variable + "=" + drive->folder + " is not a folder", true};
      break;
    case DriveSource::CommandLine:
      if (!is_folder(calls_, drive->folder)) {
        return {drive->folder + ", given for drive " + std::string(1, letter) +
                    " on the command line, is not a folder",
                true};
      }
      break;
  }
  return {};
}

// Nothing means the path is not a folder; an empty string means it is one that no drive holds.
// With D at "/srv/bbs", "/srv/bbs/files" becomes "d:\files\".
std::optional<std::string> DriveMap::board_name_of_folder(std::string_view host_path) const {
  const std::string path(host_path);
  if (!is_folder(calls_, path)) return std::nullopt;
  const std::string real = real_folder(calls_, path);
  const std::pair<const char, std::string>* deepest = nullptr;
  for (const auto& drive : folders_) {
    if (holds(drive.second, real) &&
        (deepest == nullptr || drive.second.size() > deepest->second.size()))
      deepest = &drive;
  }
  if (deepest == nullptr) return std::string();
  std::string name = {to_lower(deepest->first), ':', '\\'};
  for (char c : below(deepest->second, real))
    name += c == '/' ? '\\' : c;
  // A drive's own folder already ends in the backslash of "d:\", which must not be doubled.
  if (!name.ends_with('\\')) name += '\\';
  return name;
}

}  // namespace kestrune
