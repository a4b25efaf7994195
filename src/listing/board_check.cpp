/*
 * Foretells what a run would do to each area of a board by building the run's output in memory and
 * comparing it with the file on disk. `check_board` opens and holds the control file, then passes
 * each prefix it reads to one `Checker`. That reads the listing, or the backup where there is no
 * listing, orders the entries and streams the resulting lines into `SameBytes`, which reads the
 * same file through a second handle. Failures take the address the runtime holds when they are
 * caught, so the `performing` calls must come before the steps they name.
 */
#include "listing/board_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "files/deletion.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "listing/board_files.h"
#include "listing/listing_reader.h"
#include "listing/step_addresses.h"
#include "order/entry_order.h"
#include "order/entry_table.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

// Compares what a run would write, line by line, with the file's own bytes.
class SameBytes final : public PassThroughLines {
 public:
  SameBytes(Platform& platform, FileHandle file) : platform_(platform), file_(file) {}

  void write_line(std::string_view line) override {
    compare(line);
    compare("\r\n");
  }
  // Whether the lines written are the whole file.
  bool same() {
    // A used-up block does not show that the file has ended, so one more read is made; only a read
    // of 0 bytes proves that nothing is left.
    if (same_ && position_ == fill_) refill();
    return same_ && fill_ == 0;
  }

 private:
  void compare(std::string_view bytes) {
    while (same_ && !bytes.empty()) {
      if (position_ == fill_) refill();
      // The file ended before the lines did, so a run would write more than is there.
      if (fill_ == 0) {
        same_ = false;
        return;
      }
      // A line may straddle two blocks: with 65530 of 65536 bytes used, a 10-byte line is compared
      // as 6 bytes, then 4 after a refill.
      const std::size_t n = std::min(bytes.size(), fill_ - position_);
      // After the first difference `same_` stays false, and later lines are neither compared nor
      // cause any reading.
      if (std::memcmp(bytes.data(), block_.data() + position_, n) != 0) same_ = false;
      position_ += n;
      bytes.remove_prefix(n);
    }
  }
  void refill() {
    fill_ = raise_if_failed(FileOperation::Transfer, platform_.read(file_, block_));
    position_ = 0;
  }

  Platform& platform_;
  FileHandle file_;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t fill_ = 0;
  std::size_t position_ = 0;
  bool same_ = true;
};

// Counts the pass-through lines as the run does, and compares them.
class CountedComparison final : public PassThroughLines {
 public:
  CountedComparison(SameBytes& bytes, const EntryTable& table, ListingCounts& counts)
      : bytes_(bytes), table_(table), counts_(counts) {}
  void write_line(std::string_view line) override {
    bytes_.write_line(line);
    counts_.count_pass_through(table_);
  }

 private:
  SameBytes& bytes_;
  const EntryTable& table_;
  ListingCounts& counts_;
};

// Whether a name is there but no search finds it (a folder, or no plain file):
// the run's rename onto it fails.
bool blocked(Platform& platform, std::string_view name) {
  const auto opened = platform.open_file(make_full_path(platform, name).text, OpenAccess::ReadOnly);
  if (opened.ok()) {
    platform.close(opened.value);
    return false;
  }
  // Other failures, such as a name that is not there, do not count as blocked.
  return opened.status.kind == FailureKind::AccessDenied;
}

// Serves all areas of a board in turn, with one entry table reused from area to area.
class Checker {
 public:
  explicit Checker(Runtime& rt) : rt_(rt) {}

  AreaCheck check(const std::string& prefix) {
    AreaCheck result;
    result.names.prefix = prefix;
    try {
      look_at(result);
    } catch (RunError& failure) {
      failure.address = rt_.address;
      result.state = AreaCheck::State::Fails;
      result.failure = failure;
    } catch (const std::bad_alloc&) {
      result.state = AreaCheck::State::Fails;
      // Running out of memory is reported as a failure of this area instead of leaving `check`.
      result.failure = {err::kOutOfStringSpace, rt_.address};
    }
    // Reached after success and failure alike, so the next area finds the channel free.
    rt_.channels.remove(kBackupChannel);
    return result;
  }

 private:
  void look_at(AreaCheck& result) {
    AreaNames& names = result.names;
    rt_.performing(at::FormBackupPath);
    names.backup_path = area_file(names.prefix, kBackupName);
    rt_.performing(at::FormListingPath);
    names.listing_path = area_file(names.prefix, kListingName);

    rt_.performing(at::DeleteBackup);
    Platform& platform = rt_.platform;
    if (make_full_path(platform, names.backup_path).has_wildcard ||
        make_full_path(platform, names.listing_path).has_wildcard) {
      raise_run_error(err::kBadFileName);
    }
    const bool listing_there = any_file_matches(platform, names.listing_path);
    const bool backup_there = any_file_matches(platform, names.backup_path);
    // The read-only attribute matters only when both files are there, since only then does a
    // backup stand in the way of the listing's rename.
    if (listing_there && backup_there) {
      const auto attributes = platform.attributes(make_full_path(platform, names.backup_path).text);
      if (attributes.ok() && (attributes.value & kReadOnlyAttribute) != 0) {
        raise_run_error(err::kPathFileAccessError);
      }
    }
    rt_.performing(at::RenameListing);
    if (listing_there && !backup_there && blocked(platform, names.backup_path)) {
      raise_run_error(err::kFileAlreadyExists);
    }
    // With neither file found, an attempt to open the listing tells a missing folder from a
    // missing file. Failures other than these two go up to `check` as they are.
    if (!listing_there && !backup_there) {
      try {
        open_for_input(rt_.channels, names.listing_path, kBackupChannel);
      } catch (const RunError& failure) {
        if (failure.code == err::kPathNotFound) {
          result.state = AreaCheck::State::MissingFolder;
          result.failure = {err::kPathNotFound, at::RenameListing};
          return;
        }
        if (failure.code != err::kFileNotFound) throw;
      }
      result.state = AreaCheck::State::NoListing;
      result.failure = {err::kBadFileNameOrNumber, at::ReaderEndOfFile};
      return;
    }
    // The listing is read under its present name, as nothing is renamed here; the backup is read
    // only when it stands alone.
    const std::string& read = listing_there ? names.listing_path : names.backup_path;
    rt_.performing(at::OpenBackup);
    open_for_input(rt_.channels, read, kBackupChannel);
    // The file's own bytes, read apart from its channel, to compare with.
    const OwnedFile raw(platform, open_input_file(platform, make_full_path(platform, read).text));
    SameBytes bytes(platform, raw.get());
    CountedComparison pass_through(bytes, entries_, result.counts);
    // Pass-through lines are compared while the listing is being read, and the entries only after
    // ordering. The expected file is therefore all pass-through lines first, then the entries, and
    // `SameBytes` must receive them in that sequence.
    read_listing(rt_, kBackupChannel, pass_through, entries_);
    result.counts.lone_lf = rt_.channels.find(kBackupChannel)->kept_lone_lf;

    rt_.performing(at::WriterOrder);
    order_entries(entries_);
    result.counts.count_order(entries_);
    for (const std::uint32_t entry : entries_.order())
      bytes.write_line(entries_.text(entry));
    entries_.empty_keys();
    const bool same = bytes.same();
    // The first state that fits wins: a lone backup is BackupOnly even if its lines are out of
    // order, and a listing that has both reordered entries and other changed bytes is Reorder. The
    // byte comparison decides only between Sorted and Rewrite.
    if (!listing_there) {
      result.state = AreaCheck::State::BackupOnly;
    } else if (result.counts.lone_lf) {
      result.state = AreaCheck::State::LoneLf;
    } else if (result.counts.reordered()) {
      result.state = AreaCheck::State::Reorder;
    } else {
      result.state = same ? AreaCheck::State::Sorted : AreaCheck::State::Rewrite;
    }
  }

  Runtime& rt_;
  EntryTable entries_{rt_.platform.large_memory()};
};

// Permission denied means Busy. File not found is replaced by the error and address of the later
// end-of-file test, while other failures keep the ones they came with.
BoardCheck control_file_failure(RunError failure) {
  if (failure.code == err::kPermissionDenied) return {BoardCheck::State::Busy, failure};
  // A control file that cannot be opened for another reason is passed over by the
  // run, whose end-of-file test then ends it.
  if (failure.code == err::kFileNotFound)
    failure = {err::kBadFileNameOrNumber, at::ControlEndOfFile};
  return {BoardCheck::State::Fails, failure};
}

}  // namespace

BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area) {
  try {
    rt.performing(at::OpenControlFile);
    open_for_input(rt.channels, kControlFilePath, kControlChannel);
    const PlatformStatus held =
        rt.platform.hold_for_reading(rt.channels.find(kControlChannel)->file.get());
    // A refused hold is raised as permission denied, so it takes the same path as a refused open
    // and comes out as Busy.
    if (!held.ok()) raise_run_error(err::kPermissionDenied);
  } catch (RunError& failure) {
    failure.address = rt.address;
    return control_file_failure(failure);
  }
  Checker checker(rt);
  std::string item;
  bool first = true;
  try {
    for (;;) {
      rt.performing(at::ControlEndOfFile);
      if (end_of_file(rt.channels, kControlChannel)) break;
      rt.performing(at::ReadAreaPrefix);
      read_item(rt.channels, kControlChannel, item);
      if (observer != nullptr) observer->item_read(item, first);
      first = false;
      // A RunError inside an area is returned in its result, so one failing area does not keep the
      // following ones from being checked.
      each_area(checker.check(item));
    }
  } catch (RunError& failure) {
    failure.address = rt.address;
    close_channel(rt.channels, kControlChannel);
    return {BoardCheck::State::Fails, failure};
  }
  close_channel(rt.channels, kControlChannel);
  return {};
}

}  // namespace kestrune
