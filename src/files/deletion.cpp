/*
 * Turns each name into a FullPath before the platform sees it, then deletes its matches or answers
 * questions asked before a deletion. The failure table decides which refused look-ups raise and
 * which merely mean no match.
 */
#include "files/deletion.h"

#include <string>
#include <utility>

#include "errors/failure_table.h"
#include "files/full_path.h"

namespace kestrune {

namespace {

// Whether the search delivered a match; a fault of the drive is raised.
bool found(const PlatformResult<std::string>& match) {
  // Code 0 means the search simply ran out; an unreadable folder (75) raises as a drive fault
  // does.
  if (!match.ok() && run_error_for(FileOperation::Match, match.status) != 0) {
    raise_for(FileOperation::Match, match.status);
  }
  return match.ok();
}

}  // namespace

void delete_matching(ChannelTable& channels, std::string_view name) {
  Platform& platform = channels.platform();
  const FullPath pattern = make_full_path(platform, name);
  DirectorySearch search;
  // Looked up as Search, not Match, so a name without any match raises 53 instead of ending
  // quietly.
  std::string match =
      raise_if_failed(FileOperation::Search, platform.find_first(pattern.text, search));
  for (;;) {
    // A match comes without its folder: pattern C:\A\*.TXT and match X.TXT give C:\A\X.TXT.
    const std::string full_name = std::string(pattern.directory()) + match;
    // Checked match by match, so an open file raises 55 after earlier matches are gone.
    ensure_not_open(channels, full_name);
    raise_if_failed(FileOperation::Delete, platform.delete_file(full_name));
    auto next = platform.find_next(search);
    if (!found(next)) return;
    match = std::move(next.value);
  }
}

bool any_file_matches(Platform& platform, std::string_view name) {
  const FullPath pattern = make_full_path(platform, name);
  DirectorySearch search;
  return found(platform.find_first(pattern.text, search));
}

NameAlias alias_of(Platform& platform, std::string_view name, std::string_view other) {
  const FullPath first = make_full_path(platform, name);
  const FullPath second = make_full_path(platform, other);
  return raise_if_failed(FileOperation::Search, platform.alias_of(first.text, second.text));
}

std::vector<std::string> case_twins(Platform& platform, std::string_view name) {
  const FullPath path = make_full_path(platform, name);
  return raise_if_failed(FileOperation::Search, platform.case_twins(path.text));
}

}  // namespace kestrune
