/*
 * Deletes, looks up and renames files through the run's platform and turns its refusals into
 * RunErrors. Names go through make_full_path first, and deleting and renaming call ensure_not_open
 * before they touch a file. After each platform call, device faults are raised before the
 * remaining failure kinds are mapped.
 */
#include "textio/file_ops.h"

#include <string>

#include "textio/device_fault.h"
#include "textio/full_path.h"
#include "textio/run_error.h"
#include "textio/runtime.h"

namespace kestrune {

void delete_matching(Runtime& rt, std::string_view name) {
  const FullPath pattern = make_full_path(rt.platform, name);
  DirectorySearch search;
  auto match = rt.platform.find_first(pattern.text, search);
  raise_if_device_fault(match.status);
  if (!match.ok()) raise_run_error(err::kFileNotFound);
  while (match.ok()) {
    // The pattern's directory goes in front of the found name, because the pattern's own last
    // component may hold wildcards.
    const std::string full_name = std::string(pattern.directory()) + match.value;
    ensure_not_open(rt, full_name);
    const PlatformStatus deleted = rt.platform.delete_file(full_name);
    raise_if_device_fault(deleted);
    if (deleted.kind == FailureKind::AccessDenied) raise_run_error(err::kPathFileAccessError);
    if (!deleted.ok()) raise_run_error(err::kFileNotFound);
    // Failures other than device faults end the loop quietly here, since at least one file has
    // been deleted by now.
    match = rt.platform.find_next(search);
    raise_if_device_fault(match.status);
  }
}

bool any_file_matches(Runtime& rt, std::string_view name) {
  const FullPath pattern = make_full_path(rt.platform, name);
  DirectorySearch search;
  const auto match = rt.platform.find_first(pattern.text, search);
  raise_if_device_fault(match.status);
  return match.ok();
}

void rename_file(Runtime& rt, std::string_view old_name, std::string_view new_name) {
  const FullPath from = make_full_path(rt.platform, old_name);
  // The old name is checked completely before the new one, so its error wins when both are bad.
  if (from.has_wildcard) raise_run_error(err::kBadFileName);
  ensure_not_open(rt, from.text);
  const FullPath to = make_full_path(rt.platform, new_name);
  if (to.has_wildcard) raise_run_error(err::kBadFileName);
  ensure_not_open(rt, to.text);

  const PlatformStatus renamed = rt.platform.rename_file(from.text, to.text);
  raise_if_device_fault(renamed);
  switch (renamed.kind) {
    case FailureKind::None:
      return;
    case FailureKind::FileNotFound:
      raise_run_error(err::kFileNotFound);
    case FailureKind::PathNotFound:
      raise_run_error(err::kPathNotFound);
    case FailureKind::AccessDenied:
      raise_run_error(err::kFileAlreadyExists);
    case FailureKind::NotSameDevice:
      raise_run_error(err::kRenameAcrossDisks);
    default:
      raise_run_error(err::kIllegalFunctionCall);
  }
}

}  // namespace kestrune
