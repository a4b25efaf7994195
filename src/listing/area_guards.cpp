#include "listing/area_guards.h"

#include <vector>

#include "errors/failure_table.h"
#include "files/deletion.h"
#include "files/full_path.h"
#include "platform/platform.h"
#include "runtime/run_settings.h"

namespace kestrune {

namespace {

class Guards {
 public:
  Guards(Platform& platform, const AreaNames& names, const GuardReason& reason)
      : platform_(platform), names_(names), reason_(reason) {}

  // A wildcard in an area prefix would make the deletion take every matching file of
  // the folder: such a prefix is refused before anything is deleted.
  void refuse_wildcards() {
    if (make_full_path(platform_, names_.backup_path).has_wildcard ||
        make_full_path(platform_, names_.listing_path).has_wildcard) {
      raise_run_error(err::kBadFileName);
    }
  }

  // Two runs never handle one area at once: where another process (a run of a board
  // whose control file names the same folder, or another program) holds it for too
  // long, the area is left as it stands.
  void hold_the_folder(FolderWait& wait) {
    const PlatformStatus held =
        platform_.hold_folder(make_full_path(platform_, names_.listing_path).text, wait);
    if (held.ok()) return;
    if (held.sharing_conflict()) throw FolderStayedHeld{};
    raise_for(FileOperation::Search, held);
  }

  // DOS has one file per name; a folder that holds two that differ only in case
  // (FILES.BBS beside files.bbs) is not touched, since a run cut off in it could take
  // the one for the other.
  void refuse_case_twins(const std::string& path) {
    const std::vector<std::string> twins = case_twins(platform_, path);
    if (twins.empty()) return;
    std::string names;
    for (const std::string& twin : twins)
      names += (names.empty() ? "" : ", ") + twin;
    reason_(path + " names " + std::to_string(twins.size()) +
            " files that differ only in letter case (" + names +
            "); the area is left as it is: keep one of them (merge them into one) and run"
            " again");
    raise_run_error(err::kPathFileAccessError);
  }

  // A listing that is a symbolic link leading nowhere is no listing and no room for
  // one: nothing is written through a link. The area is left as it is.
  void refuse_a_broken_link() {
    const SymbolicLink link =
        platform_.symbolic_link(make_full_path(platform_, names_.listing_path).text);
    if (!link.is_link || !link.leads_nowhere) return;
    reason_(names_.listing_path + " is a symbolic link to " + link.target +
            ", which does not exist; the area is left as it is: put the listing there, or"
            " put the listing itself in place of the link, and run again");
    raise_run_error(err::kPathFileAccessError);
  }

  // Without a listing the backup is the only copy of it; an area with neither file
  // is passed over (53) to the run's next step.
  AreaHolds what_the_area_holds() {
    // Neither file is looked for again in the folder as it stands now, after waits of
    // one, two, four and eight moments: another program that removes the listing to
    // make it anew leaves it gone only a while, longer on a busy machine.
    constexpr int kLooks = 5;
    for (int look = 1;; ++look) {
      if (any_file_matches(platform_, names_.listing_path)) return AreaHolds::Listing;
      if (any_file_matches(platform_, names_.backup_path)) return AreaHolds::BackupOnly;
      if (look == kLooks) raise_run_error(err::kFileNotFound);
      for (int moment = 0; moment < 1 << (look - 1); ++moment)
        platform_.wait_a_moment();
      platform_.look_afresh(make_full_path(platform_, names_.listing_path).text);
    }
  }

  // A listing that is a symbolic link to its own backup would lose its bytes with the
  // backup's deletion, and one that is a mount point may show the backup's file: the
  // area is left as it is.
  void refuse_a_listing_that_shows_the_backup() {
    switch (alias_of(platform_, names_.listing_path, names_.backup_path)) {
      case NameAlias::None:
        return;
      case NameAlias::SymbolicLink:
        reason_(names_.listing_path + " is a symbolic link to " + names_.backup_path +
                ", which a run deletes; the area is left as it is: make " + names_.listing_path +
                " a file of its own (copy the backup to it) and run again");
        break;
      case NameAlias::MountPoint:
        reason_(names_.listing_path +
                " is a mount point (a file or file system is mounted onto it, such as " +
                names_.backup_path +
                " bound there), so a run could delete what it shows; the area is left as it"
                " is: unmount it, make " +
                names_.listing_path + " a file of its own and run again");
        break;
    }
    raise_run_error(err::kPathFileAccessError);
  }

 private:
  Platform& platform_;
  const AreaNames& names_;
  const GuardReason& reason_;
};

}  // namespace

AreaHolds guard_the_area(Platform& platform, const AreaNames& names, FolderWait* hold,
                         const GuardReason& reason) {
  Guards guards(platform, names, reason);
  guards.refuse_wildcards();
  if (hold != nullptr) guards.hold_the_folder(*hold);
  guards.refuse_case_twins(names.listing_path);
  guards.refuse_case_twins(names.backup_path);
  guards.refuse_a_broken_link();
  const AreaHolds holds = guards.what_the_area_holds();
  if (holds == AreaHolds::Listing) guards.refuse_a_listing_that_shows_the_backup();
  return holds;
}

std::string lone_lf_words(const ListingCounts& counts) {
  const std::string n = std::to_string(counts.lone_lfs);
  return (counts.lone_lfs == 1 ? "1 line ends" : n + " lines end") +
         " in LF without CR (the first is line " + std::to_string(counts.first_lone_lf_line) + ")";
}

std::string lone_lf_remedy() {
  return "convert it to CR LF line ends once (unix2dos, of the Debian package dos2unix) or run"
         " kestrune " +
         std::string(kLfEndsLinesOption);
}

std::string lone_lf_warning(const std::string& listing_path, const ListingCounts& counts) {
  return "kestrune: warning: " + listing_path + ": " + lone_lf_words(counts) +
         ", so each runs together with the line after it and is not sorted; " + lone_lf_remedy();
}

std::string changing_listing_warning(const std::string& listing_path, int times, bool first_visit) {
  const std::string changed = " changed " + std::to_string(times) + " times";
  if (first_visit) {
    return "kestrune: warning: " + listing_path + changed +
           " while this run sorted it (another program writes to it or replaces it); it is"
           " left as it stands, whole and unsorted, and sorted once more at the end of the run";
  }
  return "kestrune: warning: " + listing_path +
         " was still changing at the end of"
         " the run; it is left as it stands, whole and unsorted, for the next run to sort";
}

std::string folder_holder_words(const FolderHolder& holder) {
  const std::string process = "process " + std::to_string(holder.process);
  if (holder.kestrune) {
    return "another kestrune run (" + process +
           ") sorts it, for a board whose control file names it too";
  }
  if (holder.process != 0 && !holder.program.empty()) {
    return process + " (" + holder.program + "), which is no kestrune run, holds a lock on it";
  }
  if (holder.process != 0) return process + ", which is no kestrune run, holds a lock on it";
  return "another process holds a lock on it";
}

namespace {

std::string in_minutes(int seconds) {
  const int minutes = (seconds + 59) / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

std::string folder_wait_warning(const std::string& listing_path, const FolderHolder& holder,
                                int longest_seconds) {
  return "kestrune: warning: the folder of " + listing_path +
         " is held: " + folder_holder_words(holder) + "; waiting for it up to " +
         in_minutes(longest_seconds);
}

std::string folder_stayed_held_warning(const std::string& listing_path, const FolderHolder& holder,
                                       int longest_seconds) {
  const std::string how_long =
      longest_seconds > 0 ? " after " + in_minutes(longest_seconds) : std::string();
  return "kestrune: warning: " + listing_path +
         " is left as it stands, unsorted: its folder was still held" + how_long + " (" +
         folder_holder_words(holder) +
         "); the run goes on with the next area, and the next run sorts it";
}

std::string owner_not_kept_warning(const std::string& listing_path) {
  return "kestrune: warning: " + listing_path +
         " could not keep the owner and group of the listing it replaces (only root or that"
         " owner may give them), so it belongs to the user of this run now, as may later"
         " listings; run kestrune as root or as the listings' owner";
}

std::string control_file_unlocked_error(std::string_view control_file_path) {
  return "kestrune: error: " + std::string(control_file_path) +
         " cannot be locked for the run, so another run could not be held off; keep the"
         " control file on a file system that has locks (flock), such as a local disk";
}

}  // namespace kestrune
