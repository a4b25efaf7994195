#include "listing/board_check.h"

#include <string>
#include <string_view>

#include "files/full_path.h"
#include "listing/dry_platform.h"
#include "listing/file_list.h"
#include "listing/run_driver.h"
#include "listing/step_addresses.h"
#include "order/entry_table.h"
#include "order/sort_key.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

using State = AreaCheck::State;

// The first entry, in reading order, whose name is smaller than the one before it.
FirstDisorder first_disorder(const EntryTable& table, const LinePositions& positions) {
  for (std::size_t i = 1; i < table.count(); ++i) {
    if (key_greater(table.key(i - 1), table.key(i))) {
      return {positions.entry_lines[i], std::string(table.key(i - 1)), std::string(table.key(i))};
    }
  }
  return {};
}

// What the run tells as it goes over the dry platform, made into each area's outcome.
class CheckObserver final : public RunObserver, public DryWrites {
 public:
  CheckObserver(RunObserver* operator_side, const AreaCheckSink& each_area,
                const CheckOptions& options)
      : operator_side_(operator_side), each_area_(each_area), options_(options) {}

  void look_through(DryPlatform& dry, Runtime& dry_run) {
    dry_ = &dry;
    dry_run_ = &dry_run;
  }
  const BoardCheck& board() const { return board_; }

  void item_read(const std::string& item, bool first) override {
    if (operator_side_ != nullptr) operator_side_->item_read(item, first);
    area_ = {};
    area_.names.prefix = item;
    written_ = {};
    dry_->take_refusal();
  }

  void area_let_through(const AreaNames& area, bool backup_only) override {
    area_.names = area;
    backup_only_ = backup_only;
    area_.read_path = backup_only ? area.backup_path : area.listing_path;
    if (!backup_only) note_what_a_run_does_to_the_listing();
  }

  void area_refused(const AreaNames&, const std::string& reason) override { area_.reason = reason; }

  bool wants_line_positions() const override { return true; }

  void listing_read(const AreaNames&, const EntryTable& entries,
                    const LinePositions& positions) override {
    area_.disorder = first_disorder(entries, positions);
    if (!options_.entry_names) return;
    area_.entries.reserve(entries.count());
    for (std::size_t i = 0; i < entries.count(); ++i)
      area_.entries.push_back({std::string(entries.key(i)), positions.entry_lines[i]});
  }

  void entries_to_write(const AreaNames& area, const EntryTable& entries,
                        const ListingUpkeep& upkeep) override {
    area_.upkeep = upkeep;
    if (dry_run_ == nullptr || dry_run_->settings.all_files.empty()) return;
    const DosDate today = dry_->today();
    area_.listed = 0;
    for (std::size_t i = 0; i < entries.count(); ++i)
      if (listed_as_new(*dry_run_, area.prefix, entries.key(i), today)) ++area_.listed;
  }

  void new_file_closed(std::string_view, std::string_view replaced,
                       std::string_view written) override {
    written_.closed = true;
    written_.difference = first_difference(replaced, written);
    if (!options_.keep_bytes) return;
    written_.current.assign(replaced);
    written_.made.assign(written);
  }

  void area_sorted(const AreaNames& area, const ListingCounts& counts) override {
    area_.names = area;
    area_.counts = counts;
    area_.first_moved_header_line = counts.first_moved_header_line;
    const bool same = written_.closed && written_.difference.cause == FirstDifference::Cause::None;
    if (backup_only_) {
      area_.state = State::BackupOnly;
    } else if (counts.lone_lf) {
      // Its lines run together, whether or not a run writes it again byte for byte.
      area_.state = State::LoneLf;
      area_.bytes_unchanged = same;
    } else if (same) {
      area_.state = State::Sorted;
    } else if (area_.upkeep.changed()) {
      area_.state = State::Upkeep;
    } else if (counts.reordered()) {
      area_.state = State::Reorder;
    } else {
      area_.state = State::Rewrite;
      area_.difference = written_.difference;
    }
    area_.current_bytes = std::move(written_.current);
    area_.new_bytes = std::move(written_.made);
    done();
  }

  void area_failed(const RunError& error, const AreaNames& area, bool) override {
    area_.names = area;
    area_.failure = error;
    area_.counts = {};
    area_.refusal = dry_->take_refusal();
    if (error.code == err::kPathNotFound && error.address == at::RenameListing) {
      area_.state = State::MissingFolder;
    } else if (error.code == err::kBadFileNameOrNumber && error.address == at::ReaderEndOfFile) {
      area_.state = State::NoListing;
    } else {
      area_.state = State::Fails;
    }
    // What a run does to the listing it renames stays unsaid where it renames none.
    if (error.address <= at::RenameListing) {
      area_.listing_read_only = false;
      area_.owner_change = {};
      area_.listing_link = {};
    }
    done();
  }

  void area_left_held(const AreaNames& area) override {
    left_as_it_stands(area, State::FolderHeld);
  }

  // Told at the end of the run, after the areas that follow it in the control file.
  void area_left_changing(const AreaNames& area) override {
    left_as_it_stands(area, State::LeftChanging);
  }

  void ended_with_report(const RunError& error, const AreaNames* area, bool explained) override {
    if (area != nullptr) return area_failed(error, *area, explained);
    board_.failure = error;
    board_.state = error.code == err::kPermissionDenied && error.address == at::OpenControlFile
                       ? BoardCheck::State::Busy
                       : BoardCheck::State::Fails;
  }

 private:
  // Where the run renames the listing: a read-only one becomes a read-only backup, a
  // new one may belong to another user, and a link is kept as the backup.
  void note_what_a_run_does_to_the_listing() {
    try {
      const std::string listing = make_full_path(*dry_, area_.names.listing_path).text;
      const auto attributes = dry_->attributes(listing);
      area_.listing_read_only = attributes.ok() && (attributes.value & kReadOnlyAttribute) != 0;
      area_.owner_change = dry_->owner_change(listing);
      area_.listing_link = dry_->symbolic_link(listing);
    } catch (const RunError&) {
      // The name rule refuses it: the run's own step says so.
    }
  }

  void left_as_it_stands(const AreaNames& area, State state) {
    area_ = {};
    area_.names = area;
    area_.state = state;
    done();
  }

  void done() {
    each_area_(area_);
    area_ = {};
    backup_only_ = false;
    written_ = {};
  }

  // The new listing of the area, as its close told it.
  struct Written {
    bool closed = false;
    FirstDifference difference;
    std::string current;  // keep_bytes: the file it takes the place of
    std::string made;     // keep_bytes: its bytes
  };

  RunObserver* operator_side_;
  const AreaCheckSink& each_area_;
  const CheckOptions& options_;
  DryPlatform* dry_ = nullptr;
  Runtime* dry_run_ = nullptr;
  AreaCheck area_;
  bool backup_only_ = false;
  Written written_;
  BoardCheck board_;
};

}  // namespace

BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area,
                       const CheckOptions& options) {
  CheckObserver seen(observer, each_area, options);
  DryPlatform dry(rt.platform, seen);
  RunSettings settings = rt.settings;
  settings.keep_going = true;  // every area, as a run with -k meets it
  Runtime dry_run(dry, rt.console, rt.keyboard, settings);
  dry_run.stop = rt.stop;
  dry_run.archives = rt.archives;  // the descriptions a run would take from uploads
  seen.look_through(dry, dry_run);
  run(dry_run, &seen);
  return seen.board();
}

}  // namespace kestrune
