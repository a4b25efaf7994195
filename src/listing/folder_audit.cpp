#include "listing/folder_audit.h"

#include <map>
#include <set>
#include <string_view>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/full_path.h"
#include "listing/board_files.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace kestrune {

namespace {

// The files of the folder as DOS names them, the listing and its backup apart.
std::set<std::string> files_of(Platform& platform, const std::string& prefix) {
  std::set<std::string> files;
  const FullPath pattern = make_full_path(platform, prefix + "*.*");
  DirectorySearch search;
  auto found = platform.find_first(pattern.text, search);
  for (; found.ok(); found = platform.find_next(search))
    files.insert(found.value);
  if (found.status.kind != FailureKind::FileNotFound &&
      found.status.kind != FailureKind::NoDirectoryEntry) {
    raise_for(FileOperation::Search, found.status);
  }
  files.erase(upper_ascii(kListingName));
  files.erase(upper_ascii(kBackupName));
  return files;
}

// The file of the folder an entry's name stands for, as DOS names it; empty for a
// name that can be no file of the folder (a wildcard, a folder of its own, a name the
// name rules refuse).
std::string file_named(Platform& platform, const std::string& prefix, const std::string& name) {
  if (name.find_first_of("\\/:*?") != std::string::npos) return {};
  try {
    const FullPath path = make_full_path(platform, prefix + name);
    return path.text.substr(path.last_start);
  } catch (const RunError&) {
    return {};
  }
}

}  // namespace

FolderAudit audit_folder(Platform& platform, const AreaCheck& area) {
  FolderAudit audit;
  std::set<std::string> unlisted = files_of(platform, area.names.prefix);
  audit.files = unlisted.size();
  const std::set<std::string> present = unlisted;
  std::map<std::string, std::size_t> listed;  // each file named, with its first line
  for (const NamedEntry& entry : area.entries) {
    if (entry.name.empty()) continue;
    const std::string file = file_named(platform, area.names.prefix, entry.name);
    if (!file.empty()) {
      const auto [first, added] = listed.try_emplace(file, entry.line);
      if (!added) {
        audit.findings.push_back(
            {AuditFinding::Kind::ListedAgain, entry.name, entry.line, first->second});
        continue;
      }
    }
    if (file.empty() || present.count(file) == 0) {
      audit.findings.push_back({AuditFinding::Kind::NoSuchFile, entry.name, entry.line, 0});
      continue;
    }
    unlisted.erase(file);
  }
  for (const std::string& file : unlisted)
    audit.findings.push_back({AuditFinding::Kind::NotListed, file, 0, 0});
  return audit;
}

}  // namespace kestrune
