// The host's answers for an unattended run: whether another program changed the
// listing meanwhile, how to undo a rename, what a name really shows, and holds against
// other runs. The run driver and its guards ask them; a platform without other
// programs keeps the defaults.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_types.h"

namespace kestrune {

class HostAnswers {
 public:
  virtual ~HostAnswers() = default;

  /// Whether the file open for reading, renamed away from a name by rename_file, has
  /// changed since it was opened: another program wrote to it, cut it short, opened
  /// it to write, or put another file under that name. What was read of it is then
  /// to be read again.
  virtual bool changed_since_opened(FileHandle) { return false; }
  /// Undoes rename_file(listing, backup): the file bears the listing's name again, and
  /// the backup's name is gone (on the host, where the names were not changed yet,
  /// nothing changes). Where this run renamed nothing to the backup's name (there was
  /// no listing), the backup is renamed to the listing's name, never over another file.
  virtual PlatformStatus rename_back(std::string_view backup, std::string_view listing) = 0;
  /// Whether the first name shows what deleting the second would take: it is a
  /// symbolic link to the second one's file, or a mount point, whose file is not the
  /// folder's own. A second name of one file (a hard link) is no such name.
  virtual PlatformResult<NameAlias> alias_of(std::string_view name, std::string_view other) = 0;
  /// Holds the folder of the name against other runs (of this board or another that
  /// names the same folder) until the next hold or let_folder_go. Where another
  /// process holds it, `wait` is told who and for how long the run waits at most,
  /// and the run's own hold (hold_for_run) is let go while it waits, so that the
  /// board's next run is not turned away meanwhile; it is taken again after. A
  /// sharing violation when the folder is not let go in time, or `wait` gives up.
  /// Where the file system has no locks, nothing is held.
  virtual PlatformStatus hold_folder(std::string_view /*full_name*/, FolderWait& /*wait*/) {
    return {};
  }
  /// Holds the folder of the name against runs, but not against other holds of this
  /// kind, until the next hold or let_folder_go: for a check, which changes nothing.
  /// A sharing violation at once where a run holds it; nothing held where the file
  /// system has no locks.
  virtual PlatformStatus hold_folder_for_reading(std::string_view /*full_name*/) { return {}; }
  /// Lets the folder held by hold_folder or hold_folder_for_reading go.
  virtual void let_folder_go() {}
  /// The folder of the name is read anew at its next look-up or search, for what
  /// other programs added to it or took from it since it was last read.
  virtual void look_afresh(std::string_view /*full_name*/) {}
  /// Removes what runs that were cut off left in the folder of the name: the new files
  /// they never finished, under hidden temporary names, that no running run holds.
  virtual void remove_leftovers(std::string_view /*full_name*/) {}
  /// Waits a moment (some milliseconds), for another program that is between taking a
  /// name away and making it anew, as some upload processors do with a listing.
  virtual void wait_a_moment() {}
  /// The names of the host files that the name could mean, where more than one differ
  /// only in letter case (which DOS never had); empty where it means one file or none.
  virtual PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) = 0;
  /// Whether every file closed so far took the owner and group of the file it
  /// replaced; only root or that owner may give them.
  virtual bool owners_kept() = 0;
  /// Whether the name is a symbolic link on the host, and where it leads, for the
  /// operator's lines. A platform without links has none.
  virtual SymbolicLink symbolic_link(std::string_view /*full_name*/) { return {}; }
  /// Where a new file in the place of the named one would belong to another user
  /// (only root or the file's owner may give a file its owner): the two users; an
  /// empty owner where it would keep it, or nothing is there.
  virtual OwnerChange owner_change(std::string_view /*full_name*/) { return {}; }
};

}  // namespace kestrune
