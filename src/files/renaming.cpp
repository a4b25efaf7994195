#include "files/renaming.h"

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/full_path.h"
#include "files/text_output.h"

namespace kestrune {

void rename_file(ChannelTable& channels, std::string_view old_name, std::string_view new_name) {
  Platform& platform = channels.platform();
  const FullPath from = make_full_path(platform, old_name);
  if (from.has_wildcard) raise_run_error(err::kBadFileName);
  ensure_not_open(channels, from.text);
  const FullPath to = make_full_path(platform, new_name);
  if (to.has_wildcard) raise_run_error(err::kBadFileName);
  ensure_not_open(channels, to.text);

  const PlatformStatus renamed = platform.rename_file(from.text, to.text);
  // Another program made a file under the new name in the moment since the run found
  // it free: the area is handled again, as for a listing that changed.
  if (renamed.changed_meanwhile) throw ReplacedFileChanged{};
  raise_if_failed(FileOperation::Rename, renamed);
}

void rename_back(ChannelTable& channels, std::string_view backup_name,
                 std::string_view listing_name) {
  Platform& platform = channels.platform();
  const FullPath backup = make_full_path(platform, backup_name);
  ensure_not_open(channels, backup.text);
  const FullPath listing = make_full_path(platform, listing_name);
  ensure_not_open(channels, listing.text);
  raise_if_failed(FileOperation::Rename, platform.rename_back(backup.text, listing.text));
}

}  // namespace kestrune
