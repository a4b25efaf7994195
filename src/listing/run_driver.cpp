#include "listing/run_driver.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "errors/failure_table.h"
#include "files/deletion.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/renaming.h"
#include "files/text_input.h"
#include "files/text_output.h"
#include "listing/area_guards.h"
#include "listing/board_files.h"
#include "listing/file_list.h"
#include "listing/listing_output.h"
#include "listing/listing_reader.h"
#include "listing/listing_upkeep.h"
#include "listing/listing_writer.h"
#include "listing/step_addresses.h"
#include "order/entry_table.h"
#include "platform/bytes.h"
#include "runtime/end_of_run.h"
#include "runtime/run_settings.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"
#include "runtime/write_text.h"

namespace kestrune {

namespace {

// The banner's credit lines.
constexpr std::string_view kTitleLine = "Files area sorting program";
constexpr std::string_view kAuthorLine = "Author: Maren Tollefsrud";
constexpr std::string_view kSysopLine = "Sysop of Fjordside PC Users' Group";
constexpr std::string_view kBoardLine = "Skarv Point BBS  2:505/113";

// How often an area is handled again from its listing as it stands, when another
// program changed the listing while the run sorted it, before it is left for the end
// of the run.
constexpr int kAttempts = 3;

// The program's handler: a missing file is passed over, anything else ends the run.
void pass_over_missing_files(ErrorTrap& trap) {
  if (run_passes_over(trap.current_error())) trap.resume_next();
  trap.clear_error_trap();
}

class RunDriver {
 public:
  RunDriver(Runtime& rt, RunObserver* observer)
      : rt_(rt),
        observer_(observer),
        wants_positions_(observer != nullptr && observer->wants_line_positions()) {}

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
    sort_again_what_was_left();
    if (!rt_.settings.all_files.empty())
      step(at::FileListOpen, [&] { write_file_list(rt_, areas_read_); });
    step(at::CloseControlFile, [&] { close_channels(rt_.channels, {kControlChannel}); });
    step(at::CompletionMove, [&] {
      show_at(at::CompletionMove, at::CompletionWrite, "completed", false);
      write_trailing_spaces(at::CompletionSpaces, 20, at::CompletionSpacesWrite);
    });
    return end_run(rt_, at::EndRunClose, areas_failed_ != 0);
  }

  // How many areas failed in a run that went on after them (keep_going).
  std::size_t areas_failed() const { return areas_failed_; }

  // After a report in an area: the items of the control file the run would have gone
  // on with, as far as they can be read (only those it was asked to handle).
  std::size_t items_not_reached() {
    std::size_t count = 0;
    try {
      std::string item;
      while (!end_of_file(rt_.channels, kControlChannel)) {
        read_item(rt_.channels, kControlChannel, item);
        if (rt_.settings.handles(item)) ++count;
      }
    } catch (const RunError&) {
      // The rest cannot be read: what was counted stands.
    }
    return count;
  }

  // A run that ends with a report in the middle of an area leaves that area with
  // its previous listing under its own name: the unfinished new listing is dropped
  // and the renaming of the listing undone. Only an area that had neither a listing
  // nor a backup keeps what was written to its new listing. The report itself is
  // unchanged.
  void put_area_back() {
    if (area_.had_listing || area_.backup_holds_listing) {
      rt_.channels.remove(kListingChannel);  // it never takes its name
    }
    if (!area_.backup_holds_listing) return;
    try {
      close_channel(rt_.channels, kBackupChannel);
      rename_back(rt_.channels, names_.backup_path, names_.listing_path);
    } catch (const RunError&) {
      // The backup stays: the listing bears its name still, or the next run writes it
      // anew from the backup.
    }
  }

  // The area being handled, for the operator's messages; null outside one.
  const AreaNames* current_area() const { return in_area_ ? &names_ : nullptr; }
  // Whether the run has said itself why it ends, in a line for the operator.
  bool failure_explained() const { return failure_explained_; }
  // Whether an area was left as it stands, unsorted (it kept changing, or its folder
  // stayed held).
  bool left_unsorted() const { return left_unsorted_; }
  // Where the run stopped when it was asked to, and whether areas were to come (the
  // control file's items it would handle, the areas to sort once more): while the
  // control file is open still.
  StopPlace stop_place() {
    StopPlace place;
    if (!in_area_) place.last_done = last_sorted_;
    if (in_area_) place.in_area = names_.listing_path.empty() ? names_.prefix : names_.listing_path;
    place.areas_after = again_to_come_ != 0 || !left_changing_.empty() || items_not_reached() != 0;
    return place;
  }

 private:
  // One step of the run, beginning with the operation at `address`: a failure is
  // handed to the trap at the address that the step was performing, and the run goes
  // on with the next step if the trap says so.
  template <class Body>
  void step(Address address, Body&& body) {
    stop_if_asked(rt_);  // between two steps the run may stop
    rt_.performing(address);
    perform_step(rt_.trap, rt_.address, body);
  }

  // Moves the cursor to the place of the move at `move_at` (step_addresses.h), then
  // writes the text.
  void show_at(Address move_at, Address text_at, std::string_view text, bool line_end) {
    rt_.performing(move_at);
    const auto [row, column] = screen_place(move_at);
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
    show_at(at::BannerMove1, at::BannerTitle, kTitleLine, true);
    show_at(at::BannerMove2, at::BannerAuthor, kAuthorLine, true);
    show_at(at::BannerMove3, at::BannerSysop, kSysopLine, true);
    show_at(at::BannerMove4, at::BannerBoard, kBoardLine, true);
  }

  bool control_file_at_end() {
    bool at_end = true;
    step(at::ControlEndOfFile, [&] { at_end = end_of_file(rt_.channels, kControlChannel); });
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
    names_.backup_path.clear();
    names_.listing_path.clear();
    step(at::ReadAreaPrefix, [&] {
      read_item(rt_.channels, kControlChannel, names_.prefix);
      in_area_ = true;
      tell([&](RunObserver& o) { o.item_read(names_.prefix, items_read_ == 0); });
      ++items_read_;
      if (!rt_.settings.all_files.empty()) areas_read_.push_back(names_.prefix);
    });
    if (!rt_.settings.handles(names_.prefix)) {
      in_area_ = false;  // an area the operator did not name is passed over
      return;
    }
    visit_area(true);
  }

  // The areas whose listings kept changing while they were sorted, once more.
  void sort_again_what_was_left() {
    const std::vector<std::string> left = std::move(left_changing_);
    left_changing_.clear();
    again_to_come_ = left.size();
    for (const std::string& prefix : left) {
      --again_to_come_;
      names_ = AreaNames{prefix, {}, {}};
      in_area_ = true;
      visit_area(false);
    }
  }

  // With keep_going, an area whose step fails gets its report and is put back as
  // after a report, and the run goes on with the next area.
  void visit_area(bool first_visit) {
    if (!rt_.settings.keep_going) return handle_visit(first_visit);
    try {
      handle_visit(first_visit);
    } catch (const ReportAndEnd& ending) {
      go_on_after(ending.error);
    }
  }

  void go_on_after(const RunError& error) {
    put_area_back();
    close_what_the_area_left_open();
    rt_.platform.let_folder_go();
    show_report_and_go_on(rt_, error);
    rt_.trap.go_on_after_report(pass_over_missing_files);
    ++areas_failed_;
    tell([&](RunObserver& o) { o.area_failed(error, names_, failure_explained_); });
    failure_explained_ = false;
    in_area_ = false;
  }

  // The area's files stand as a run that ended there leaves them: a new listing the
  // run keeps (an area that had neither file) takes its name now.
  void close_what_the_area_left_open() {
    rt_.channels.select(0);
    for (const int channel : {kListingChannel, kBackupChannel}) {
      try {
        close_channel(rt_.channels, channel);
      } catch (const RunError& failure) {
        rt_.channels.remove(channel);
        show_report_and_go_on(rt_, RunError{failure.code, at::ReportEndingClose});
      }
    }
  }

  void handle_visit(bool first_visit) {
    step(at::FormBackupPath, [&] {
      names_.backup_path = area_file(names_.prefix, kBackupName);
      rt_.performing(at::FormListingPath);
      names_.listing_path = area_file(names_.prefix, kListingName);
    });
    lone_lf_told_ = false;
    handle_area(first_visit);
    in_area_ = false;
  }

  // Handles the area; where another program changed its listing while the run sorted
  // it, again from the listing as it stands then, a few times, before it is left as
  // it stands.
  void handle_area(bool first_visit) {
    for (int attempt = 1;; ++attempt) {
      try {
        handle_area_once(attempt == 1, attempt > 1 || !first_visit);
        break;
      } catch (const ReplacedFileChanged&) {
        undo_the_attempt();
      } catch (const FolderStayedHeld&) {
        stop_if_asked(rt_);  // the wait ended because the run was told to stop
        rt_.warn_or_drop(folder_stayed_held_warning(names_.listing_path, folder_wait_.holder,
                                                    folder_wait_.longest_seconds));
        left_unsorted_ = true;
        tell([&](RunObserver& o) { o.area_left_held(names_); });
        break;
      }
      if (attempt == kAttempts) {
        leave_a_changing_area(first_visit);
        break;
      }
    }
    rt_.platform.let_folder_go();
  }

  // `again`: an earlier attempt (or visit) read the area's listing, which another
  // program changed.
  void handle_area_once(bool show_progress, bool again) {
    area_ = {};
    counts_ = {};
    upkeep_ = {};
    step(at::DeleteBackup, [&] {
      const AreaHolds holds = guard_the_area_unless_stopped(again);
      tell([&](RunObserver& o) { o.area_let_through(names_, holds == AreaHolds::BackupOnly); });
      // What a run cut off in this folder left goes (a check, which changes nothing,
      // leaves it).
      rt_.platform.remove_leftovers(make_full_path(rt_.platform, names_.listing_path).text);
      // Without a listing the backup is the only copy of it: it takes the listing's
      // name again, so that the name never stands empty while the area is handled,
      // and the new listing is written from it.
      if (holds == AreaHolds::BackupOnly) {
        rename_back(rt_.channels, names_.backup_path, names_.listing_path);
      }
      area_.had_listing = true;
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
    if (show_progress) {
      step(at::ProgressMove, [&] {
        show_at(at::ProgressMove, at::ProgressSorting, "Sorting ", false);
        rt_.performing(at::ProgressPath);
        write_text(rt_, names_.listing_path, false);
        write_trailing_spaces(at::ProgressSpaces, 10, at::ProgressSpacesWrite);
      });
    }
    step(at::ReaderEndOfFile, [&] {
      try {
        ListingOutput header_lines(rt_, kListingChannel, at::ReaderSelectPassThrough,
                                   at::ReaderWritePassThrough);
        // Where the lines stood: for the observer that asks, and for --prune's lines.
        LinePositions* positions = wants_positions_ || rt_.settings.prune ? &positions_ : nullptr;
        CountedLines pass_through(header_lines, entries_, counts_, positions);
        read_listing(rt_, kBackupChannel, pass_through, entries_, positions);
      } catch (...) {
        warn_of_lone_lf();
        throw;
      }
      // What was read of a listing that changed meanwhile is read again.
      if (changed_since_opened(rt_.channels, kBackupChannel)) throw ReplacedFileChanged{};
      warn_of_lone_lf();
      tell([&](RunObserver& o) { o.listing_read(names_, entries_, positions_); });
    });
    if (rt_.settings.keeps_up_listings()) {
      step(at::UpkeepEntries, [&] {
        upkeep_ =
            keep_up_listing(rt_, names_, entries_, rt_.settings.prune ? &positions_ : nullptr);
      });
    }
    tell([&](RunObserver& o) { o.entries_to_write(names_, entries_, upkeep_); });
    step(at::WriterOrder, [&] {
      order_and_write(rt_, entries_, kListingChannel);
      counts_.count_order(entries_);
    });
    step(at::CloseAreaChannels, [&] {
      close_channels(rt_.channels, {kBackupChannel, kListingChannel});
      area_ = {};
      last_sorted_ = names_.listing_path;
      tell([&](RunObserver& o) { o.area_sorted(names_, counts_); });
      tell_the_upkeep();
      warn_of_an_owner_not_kept();
    });
  }

  // The listing changed while this attempt sorted it: its new listing never takes the
  // name, and the area stands as before the attempt, its listing under its name.
  void undo_the_attempt() {
    put_area_back();
    area_ = {};
  }

  void leave_a_changing_area(bool first_visit) {
    if (first_visit) {
      left_changing_.push_back(names_.prefix);
    } else {
      left_unsorted_ = true;
      tell([&](RunObserver& o) { o.area_left_changing(names_); });
    }
    rt_.warn_or_drop(changing_listing_warning(names_.listing_path, kAttempts, first_visit));
  }

  // The area's guards; a wait for another run's folder that ended because this run
  // was told to stop stops the run instead of reporting. `again`: where the listing an
  // earlier attempt read is gone (another program removes it to make it anew), that is
  // one more change, not an area without a listing.
  AreaHolds guard_the_area_unless_stopped(bool again) {
    try {
      return guard_the_area(rt_.platform, names_, &folder_wait_,
                            [&](const std::string& why) { refuse(why); });
    } catch (const RunError& failure) {
      stop_if_asked(rt_);
      if (again && failure.code == err::kFileNotFound) throw ReplacedFileChanged{};
      throw;
    }
  }

  // A guard left the area as it is: the operator is told why, and the report's own
  // line then says so instead of guessing at a cause.
  void refuse(const std::string& why) {
    stop_if_asked(rt_);  // a wait that ended because the run was told to stop is no refusal
    rt_.warn_or_drop("kestrune: error: " + why);
    failure_explained_ = true;
    tell([&](RunObserver& o) { o.area_refused(names_, why); });
  }

  // What --prune and --add-unlisted changed in the area just sorted, a line each.
  void tell_the_upkeep() noexcept {
    const ListingUpkeep upkeep = std::exchange(upkeep_, {});
    if (rt_.warnings == nullptr) return;
    try {
      for (const PrunedEntry& entry : upkeep.pruned)
        rt_.warnings->note(Priority::Info, pruned_line(names_, entry));
      for (const std::string& file : upkeep.added)
        rt_.warnings->note(Priority::Info, added_line(names_, file));
    } catch (...) {
      // The lines are dropped; the area is sorted.
    }
  }

  // Said once a run: the upload processor may no longer add to a listing that belongs
  // to another user now.
  void warn_of_an_owner_not_kept() {
    if (owner_warning_given_ || rt_.platform.owners_kept()) return;
    owner_warning_given_ = true;
    rt_.warn_or_drop(owner_not_kept_warning(names_.listing_path));
  }

  // One run at a time: a second run ends here, having touched nothing. Where the hold
  // cannot be taken at all (a file system without locks), the run does not go on
  // without it either.
  void hold_the_board() {
    try {
      hold_for_this_run(rt_.channels, kControlChannel);
    } catch (const RunError& failure) {
      if (failure.code != err::kPermissionDenied) {
        rt_.warn_or_drop(control_file_unlocked_error(kControlFilePath));
        failure_explained_ = true;
      }
      throw;
    }
  }

  // A listing with Unix line ends is read as lines run together and is not sorted:
  // the operator is told which one, and how to mend it. Also when reading it ended
  // the run, as a listing of one overlong line does.
  void warn_of_lone_lf() noexcept {
    const TextChannel* backup = rt_.channels.find(kBackupChannel);
    if (backup == nullptr || !backup->kept_lone_lf) return;
    counts_.lone_lf = true;
    counts_.lone_lfs = backup->lone_lfs;
    counts_.first_lone_lf_line = backup->first_lone_lf_line;
    if (std::exchange(lone_lf_told_, true)) return;  // once an area, however often read
    rt_.warn_or_drop(lone_lf_warning(names_.listing_path, counts_));
  }

  // While the run waits for an area's folder that another process holds: the operator
  // is told at once, and a run told to stop waits no longer.
  class FolderWaitLines : public FolderWait {
   public:
    explicit FolderWaitLines(RunDriver& driver) : driver_(driver) {}
    void waiting_for(const FolderHolder& who, int seconds) override {
      holder = who;
      longest_seconds = seconds;
      driver_.rt_.warn_or_drop(folder_wait_warning(driver_.names_.listing_path, who, seconds));
    }
    bool given_up() const override {
      return driver_.rt_.stop != nullptr && driver_.rt_.stop->signal_number() != 0;
    }
    FolderHolder holder;
    int longest_seconds = 0;

   private:
    RunDriver& driver_;
  };

  Runtime& rt_;
  RunObserver* observer_;
  bool wants_positions_;     // the observer wants the lines' positions
  LinePositions positions_;  // of the listing read, where wanted (and for --prune)
  FolderWaitLines folder_wait_{*this};
  bool left_unsorted_ = false;  // an area was left as it stands for this run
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
  std::vector<std::string> left_changing_;  // the prefixes of areas to sort once more
  std::size_t again_to_come_ = 0;           // of those, after the one being sorted again
  bool lone_lf_told_ = false;               // the area's lone-LF warning was given
  bool failure_explained_ = false;          // a line for the operator said why the run ends
  std::size_t areas_failed_ = 0;            // areas the run went on after (keep_going)
  std::string last_sorted_;                 // the listing of the last area finished
  ListingUpkeep upkeep_;                    // what --prune and --add-unlisted changed
  std::vector<std::string> areas_read_;     // --all-files: every prefix, in its order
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
    area = driver.current_area();
    const std::size_t not_reached =
        area != nullptr && observer != nullptr && observer->wants_areas_not_reached()
            ? driver.items_not_reached()
            : 0;
    end_after_report(rt, ending.error, at::ReportEndingClose);
    reported = ending.error;
    if (observer != nullptr) observer->areas_not_reached(not_reached);
  } catch (const StopRequested& stop) {
    // Asked to stop: the area being handled keeps its listing, and the run ends as it
    // ends after its last area, everything it wrote flushed.
    driver.put_area_back();
    const StopPlace place = driver.stop_place();
    end_run(rt, at::EndRunClose);
    rt.warn(stopped_line(rt.stop->signal_name(), place));
    return RunOutcome::Stopped;
  }
  if (!reported) {
    if (driver.areas_failed() != 0) return RunOutcome::AreasFailed;
    return driver.left_unsorted() ? RunOutcome::CompletedWithAreasLeft : RunOutcome::Completed;
  }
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
