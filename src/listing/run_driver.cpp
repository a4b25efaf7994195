#include "listing/run_driver.h"

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/deletion.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/renaming.h"
#include "files/text_input.h"
#include "listing/backup_check.h"
#include "listing/board_files.h"
#include "listing/listing_output.h"
#include "listing/listing_reader.h"
#include "listing/listing_writer.h"
#include "listing/step_addresses.h"
#include "order/entry_table.h"
#include "platform/bytes.h"
#include "runtime/end_of_run.h"
#include "runtime/run_settings.h"
#include "runtime/runtime.h"
#include "runtime/write_text.h"

namespace kestrune {

namespace {

// The banner's credit lines.
constexpr std::string_view kTitleLine = "Files area sorting program";
constexpr std::string_view kAuthorLine = "Author: Maren Tollefsrud";
constexpr std::string_view kSysopLine = "Sysop of Fjordside PC Users' Group";
constexpr std::string_view kBoardLine = "Skarv Point BBS  2:505/113";

// The program's handler: a missing file is passed over, anything else ends the run.
void pass_over_missing_files(ErrorTrap& trap) {
  if (trap.current_error() == err::kFileNotFound) trap.resume_next();
  trap.clear_error_trap();
}

// The pass-through lines go to the new listing as they are met, and are counted.
class CountedPassThrough final : public PassThroughLines {
 public:
  CountedPassThrough(Runtime& rt, const EntryTable& table, ListingCounts& counts)
      : out_(rt, kListingChannel, at::ReaderSelectPassThrough, at::ReaderWritePassThrough),
        table_(table),
        counts_(counts) {}
  void write_line(std::string_view line) override {
    out_.write_line(line);
    counts_.count_pass_through(table_);
  }

 private:
  ListingOutput out_;
  const EntryTable& table_;
  ListingCounts& counts_;
};

class RunDriver {
 public:
  RunDriver(Runtime& rt, RunObserver* observer) : rt_(rt), observer_(observer) {}

  // Returns the failure that closing at the end reported, if any.
  std::optional<RunError> run() {
    step(at::InstallTrap, [&] { rt_.trap.set_error_trap(pass_over_missing_files); });
    step(at::ClearScreen, [&] { rt_.console.clear_screen(); });
    step(at::BannerMove1, [&] { show_banner(); });
    step(at::OpenControlFile, [&] {
      open_for_input(rt_.channels, kControlFilePath, kControlChannel);
      hold_the_board();
    });
    while (!control_file_at_end())
      sort_one_area();
    step(at::CloseControlFile, [&] { close_channels(rt_.channels, {kControlChannel}); });
    step(at::CompletionMove, [&] {
      show_at(at::CompletionMove, 15, 18, at::CompletionWrite, "completed", false);
      write_trailing_spaces(at::CompletionSpaces, 20, at::CompletionSpacesWrite);
    });
    return end_run(rt_, at::EndRunClose);
  }

  // A run that ends with a report in the middle of an area gives that area its
  // previous listing back under its own name: the unfinished new listing is dropped
  // and the backup renamed back. Only an area that had neither a listing nor a backup
  // keeps what was written to its new listing. The report itself is unchanged.
  void put_area_back() {
    if (area_.had_listing || area_.backup_holds_listing) {
      rt_.channels.remove(kListingChannel);  // it never takes its name
    }
    if (!area_.backup_holds_listing) return;
    try {
      close_channel(rt_.channels, kBackupChannel);
      // What an upload processor put under the listing's name meanwhile is kept too.
      merge_back(rt_.channels, names_.backup_path, names_.listing_path);
    } catch (const RunError&) {
      // The backup stays: the next run finds it, and keeps it, as the check before
      // the deletion does.
    }
  }

  // The area being handled, for the operator's messages; null outside one.
  const AreaNames* current_area() const { return in_area_ ? &names_ : nullptr; }
  // Whether the run has said itself why it ends, in a line for the operator.
  bool failure_explained() const { return failure_explained_; }

 private:
  // One step of the run, beginning with the operation at `address`: a failure is
  // handed to the trap at the address that the step was performing, and the run goes
  // on with the next step if the trap says so.
  template <class Body>
  void step(Address address, Body&& body) {
    rt_.performing(address);
    perform_step(rt_.trap, rt_.address, body);
  }

  void show_at(Address move_at, int row, int column, Address text_at, std::string_view text,
               bool line_end) {
    rt_.performing(move_at);
    rt_.console.move_cursor(row, column);
    rt_.performing(text_at);
    write_text(rt_, text, line_end);
  }

  void write_trailing_spaces(Address make_at, int count, Address write_at) {
    rt_.performing(make_at);
    const std::string trail = spaces(count);
    rt_.performing(write_at);
    write_text(rt_, trail, true);
  }

  void show_banner() {
    show_at(at::BannerMove1, 10, 10, at::BannerTitle, kTitleLine, true);
    show_at(at::BannerMove2, 11, 10, at::BannerAuthor, kAuthorLine, true);
    show_at(at::BannerMove3, 12, 10, at::BannerSysop, kSysopLine, true);
    show_at(at::BannerMove4, 13, 16, at::BannerBoard, kBoardLine, true);
  }

  bool control_file_at_end() {
    bool at_end = true;
    step(at::ControlEndOfFile, [&] { at_end = end_of_file(rt_.channels, kControlChannel) != 0; });
    return at_end;
  }

  // Tells the observer, which never changes the run: whatever it throws is dropped.
  template <class Tell>
  void tell(Tell&& what) noexcept {
    if (observer_ == nullptr) return;
    try {
      what(*observer_);
    } catch (...) {
    }
  }

  void sort_one_area() {
    area_ = {};
    counts_ = {};
    names_.backup_path.clear();
    names_.listing_path.clear();
    step(at::ReadAreaPrefix, [&] {
      read_item(rt_.channels, kControlChannel, names_.prefix);
      in_area_ = true;
      tell([&](RunObserver& o) { o.item_read(names_.prefix, items_read_ == 0); });
      ++items_read_;
    });
    step(at::FormBackupPath, [&] {
      names_.backup_path = area_file(names_.prefix, kBackupName);
      rt_.performing(at::FormListingPath);
      names_.listing_path = area_file(names_.prefix, kListingName);
    });
    step(at::DeleteBackup, [&] {
      refuse_wildcards();
      refuse_case_twins(names_.listing_path);
      refuse_case_twins(names_.backup_path);
      // Without a listing the backup is the only copy of it: it is kept, passed over
      // as a missing file is, and the new listing is written from it.
      area_.had_listing = any_file_matches(rt_.platform, names_.listing_path);
      if (!area_.had_listing) {
        area_.backup_holds_listing = any_file_matches(rt_.platform, names_.backup_path);
        raise_run_error(err::kFileNotFound);
      }
      refuse_a_listing_that_leads_to_the_backup();
      keep_a_backup_that_holds_the_listing();
      delete_matching(rt_.channels, names_.backup_path);
    });
    step(at::RenameListing, [&] {
      rename_file(rt_.channels, names_.listing_path, names_.backup_path);
      area_.backup_holds_listing = true;
    });
    step(at::OpenBackup, [&] {
      open_for_input(rt_.channels, names_.backup_path, kBackupChannel);
      area_.backup_holds_listing = true;
    });
    step(at::OpenListing,
         [&] { open_for_output(rt_.channels, names_.listing_path, kListingChannel); });
    step(at::ProgressMove, [&] {
      show_at(at::ProgressMove, 15, 10, at::ProgressSorting, "Sorting ", false);
      rt_.performing(at::ProgressPath);
      write_text(rt_, names_.listing_path, false);
      write_trailing_spaces(at::ProgressSpaces, 10, at::ProgressSpacesWrite);
    });
    step(at::ReaderEndOfFile, [&] {
      try {
        CountedPassThrough pass_through(rt_, entries_, counts_);
        read_listing(rt_, kBackupChannel, pass_through, entries_);
      } catch (...) {
        warn_of_lone_lf();
        throw;
      }
      warn_of_lone_lf();
    });
    step(at::WriterOrder, [&] {
      order_and_write(rt_, entries_, kListingChannel);
      counts_.count_order(entries_);
    });
    step(at::CloseAreaChannels, [&] {
      try {
        close_channels(rt_.channels, {kBackupChannel, kListingChannel});
      } catch (const RunError&) {
        warn_of_a_backup_cut_short();
        throw;
      }
      area_ = {};
      tell([&](RunObserver& o) { o.area_sorted(names_, counts_); });
      warn_of_an_owner_not_kept();
    });
    in_area_ = false;
  }

  // DOS has one file per name; a folder that holds two that differ only in case
  // (FILES.BBS beside files.bbs) is not touched, since a run cut off in it could take
  // the one for the other.
  void refuse_case_twins(const std::string& path) {
    const std::vector<std::string> twins = case_twins(rt_.platform, path);
    if (twins.empty()) return;
    std::string names;
    for (const std::string& twin : twins)
      names += (names.empty() ? "" : ", ") + twin;
    warn("kestrune: error: " + path + " names " + std::to_string(twins.size()) +
         " files that differ only in letter case (" + names +
         "); the area is left as it is: keep one of them (merge them into one) and run again");
    failure_explained_ = true;
    raise_run_error(err::kPathFileAccessError);
  }

  // A listing that is a symbolic link to its own backup would lose its bytes with the
  // backup's deletion: the area is left as it is.
  void refuse_a_listing_that_leads_to_the_backup() {
    if (!leads_to(rt_.platform, names_.listing_path, names_.backup_path)) return;
    warn("kestrune: error: " + names_.listing_path + " is a symbolic link to " +
         names_.backup_path + ", which a run deletes; the area is left as it is: make " +
         names_.listing_path + " a file of its own (copy the backup to it) and run again");
    failure_explained_ = true;
    raise_run_error(err::kPathFileAccessError);
  }

  // A backup that a run took away from the listing's name and was cut off before a
  // new listing took it holds the area's listing: the files.bbs beside it is another
  // program's (an upload processor's), unless it holds the backup's lines (the run was
  // cut off just after naming it). The backup's lines are put back into the listing
  // before the backup goes, and the run sorts them together.
  void keep_a_backup_that_holds_the_listing() {
    if (!left_unfinished(rt_.platform, names_.backup_path) ||
        !listing_lacks_the_backup(rt_.channels, names_.backup_path, names_.listing_path,
                                  kBackupChannel)) {
      return;
    }
    merge_back(rt_.channels, names_.backup_path, names_.listing_path);
    warn("kestrune: warning: " + names_.backup_path +
         " held the listing of a run that was cut off, and another program made " +
         names_.listing_path +
         " meanwhile; the backup's lines are kept in it and sorted with the"
         " new ones");
  }

  // Another program cut the backup short while the run read it: the new listing, made
  // from what was read, is not named.
  void warn_of_a_backup_cut_short() {
    if (!rt_.platform.a_read_file_was_cut()) return;
    warn("kestrune: error: " + names_.backup_path +
         " was cut short by another program while this run read it, so nothing read from"
         " it is kept and " +
         names_.listing_path +
         " gets back what that program left; find the program that cuts the area's"
         " listings, check " +
         names_.listing_path + " (put back lines that are gone from a copy) and run again");
    failure_explained_ = true;
  }

  // Said once a run: the upload processor may no longer add to a listing that belongs
  // to another user now.
  void warn_of_an_owner_not_kept() {
    if (owner_warning_given_ || rt_.platform.owners_kept()) return;
    owner_warning_given_ = true;
    warn("kestrune: warning: " + names_.listing_path +
         " could not keep the owner and group of the listing it replaces (only root or that"
         " owner may give them), so it belongs to the user of this run now, as may later"
         " listings; run kestrune as root or as the listings' owner");
  }

  // One run at a time: a second run ends here, having touched nothing. Where the hold
  // cannot be taken at all (a file system without locks), the run does not go on
  // without it either.
  void hold_the_board() {
    try {
      hold_for_this_run(rt_.channels, kControlChannel);
    } catch (const RunError& failure) {
      if (failure.code != err::kPermissionDenied) {
        warn("kestrune: error: " + std::string(kControlFilePath) +
             " cannot be locked for the run, so another run could not be held off; keep the"
             " control file on a file system that has locks (flock), such as a local disk");
        failure_explained_ = true;
      }
      throw;
    }
  }

  // A line for the operator; it never changes the run or its report.
  void warn(const std::string& line) noexcept {
    try {
      rt_.warn(line);
    } catch (...) {
      // The warning is dropped.
    }
  }

  // A listing with Unix line ends is read as lines run together and is not sorted:
  // the operator is told which one, and how to mend it. Also when reading it ended
  // the run, as a listing of one overlong line does.
  void warn_of_lone_lf() noexcept {
    const TextChannel* backup = rt_.channels.find(kBackupChannel);
    if (backup == nullptr || !backup->kept_lone_lf) return;
    counts_.lone_lf = true;
    try {
      rt_.warn("kestrune: warning: " + names_.listing_path +
               " has lines ending in LF without CR, which run together and are not sorted;"
               " convert it to CR LF line ends (e.g. unix2dos) or run kestrune " +
               std::string(kLfEndsLinesOption));
    } catch (...) {
      // The warning is dropped: it never changes the run or its report.
    }
  }

  // A wildcard in an area prefix would make the deletion take every matching file of
  // the folder: such a prefix is refused before anything is deleted.
  void refuse_wildcards() {
    if (make_full_path(rt_.platform, names_.backup_path).has_wildcard ||
        make_full_path(rt_.platform, names_.listing_path).has_wildcard) {
      raise_run_error(err::kBadFileName);
    }
  }

  Runtime& rt_;
  RunObserver* observer_;
  EntryTable entries_{rt_.platform.large_memory()};
  AreaNames names_;  // of the area being handled
  ListingCounts counts_;
  bool in_area_ = false;  // an item has been read and its area is not done
  std::size_t items_read_ = 0;
  // What the run knows of the area it is handling, to put it back after a report.
  struct AreaState {
    bool had_listing = false;           // a listing was there when the area began
    bool backup_holds_listing = false;  // the previous listing is in the backup
  };
  AreaState area_;
  bool owner_warning_given_ = false;
  bool failure_explained_ = false;  // a line for the operator said why the run ends
};

}  // namespace

RunOutcome run(Runtime& rt, RunObserver* observer) {
  RunDriver driver(rt, observer);
  std::optional<RunError> reported;
  const AreaNames* area = nullptr;
  try {
    reported = driver.run();
  } catch (const ReportAndEnd& ending) {
    driver.put_area_back();
    end_after_report(rt, ending.error, at::ReportEndingClose);
    reported = ending.error;
    area = driver.current_area();
  }
  if (!reported) return RunOutcome::Completed;
  if (observer != nullptr) {
    try {
      observer->ended_with_report(*reported, area, driver.failure_explained());
    } catch (...) {
      // The operator's line is dropped; the report stands.
    }
  }
  return RunOutcome::EndedWithReport;
}

}  // namespace kestrune
