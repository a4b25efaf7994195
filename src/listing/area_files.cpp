/*
 * Resolves area names through make_full_path, either as a search pattern whose matches fill a set
 * or as one entry's name cut down to its last part.
 */
#include "listing/area_files.h"

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/full_path.h"
#include "listing/board_files.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace kestrune {

std::set<std::string> area_files(Platform& platform, const std::string& prefix) {
  std::set<std::string> files;
  const FullPath pattern = make_full_path(platform, prefix + "*.*");
  DirectorySearch search;
  auto found = platform.find_first(pattern.text, search);
  for (; found.ok(); found = platform.find_next(search))
    files.insert(found.value);
  // The loop ends on any failed status; these two kinds only mean no further match, so a folder
  // without files gives an empty set.
  if (found.status.kind != FailureKind::FileNotFound &&
      found.status.kind != FailureKind::NoDirectoryEntry) {
    raise_for(FileOperation::Search, found.status);
  }
  // The set compares exact bytes, hence the upper case; erasing an absent name does nothing.
  files.erase(upper_ascii(kListingName));
  files.erase(upper_ascii(kBackupName));
  return files;
}

std::string file_named(Platform& platform, const std::string& prefix, std::string_view name) {
  if (name.find_first_of("\\/:*?") != std::string_view::npos) return {};
  try {
    const FullPath path = make_full_path(platform, prefix + std::string(name));
    return path.text.substr(path.last_start);
  } catch (const RunError&) {
    return {};
  }
}

}  // namespace kestrune
