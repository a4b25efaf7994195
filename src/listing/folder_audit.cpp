/*
 * Looks up each entry's file among the folder's files and strikes it from a working set, so what
 * is left after the entries is what no entry names.
 */
#include "listing/folder_audit.h"

#include <map>
#include <set>

#include "listing/area_files.h"

namespace kestrune {

FolderAudit audit_folder(Platform& platform, const AreaCheck& area) {
  FolderAudit audit;
  std::set<std::string> unlisted = area_files(platform, area.names.prefix);
  audit.files = unlisted.size();
  // Stays whole while unlisted shrinks, so a repeated name can still tell whether its file is
  // there.
  const std::set<std::string> present = unlisted;
  std::map<std::string, std::size_t> listed;  // each file named, with its first line
  for (const NamedEntry& entry : area.entries) {
    if (entry.name.empty()) continue;
    const std::string file = file_named(platform, area.names.prefix, entry.name);
    if (!file.empty()) {
      const auto [first, added] = listed.try_emplace(file, entry.line);
      if (!added) {
        audit.findings.push_back({AuditFinding::Kind::ListedAgain, entry.name, entry.line,
                                  first->second, present.count(file) != 0});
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
