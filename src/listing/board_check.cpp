#include "listing/board_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "files/deletion.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/owned_file.h"
#include "files/text_input.h"
#include "listing/area_guards.h"
#include "listing/board_files.h"
#include "listing/file_list.h"
#include "listing/listing_counts.h"
#include "listing/listing_reader.h"
#include "listing/listing_writer.h"
#include "listing/step_addresses.h"
#include "order/entry_table.h"
#include "order/sort_key.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

using Cause = FirstDifference::Cause;

// Why the file's byte `current` (none at its end) stands where the run writes `wanted`.
Cause cause_of(const std::uint8_t* current, char wanted) {
  if (wanted == '\n') return Cause::CrAlone;  // the CR before it matched
  if (current == nullptr) return wanted == '\r' ? Cause::NoFinalLineEnd : Cause::OtherBytes;
  if (*current == 0) return Cause::NulByte;
  if (*current == 0x1A) return Cause::CtrlZ;
  if (*current == '\n' && wanted == '\r') return Cause::LfAlone;
  return Cause::OtherBytes;
}

// The lines a run would write, compared as they come with the file's own bytes (read
// apart from the run's channel); the first difference is noted, and with `keep` both
// the file's bytes and the new ones are kept.
class ListingComparison final : public ListingLines {
 public:
  ListingComparison(Platform& platform, FileHandle file, bool keep)
      : platform_(platform), file_(file), keep_(keep) {}

  void write_line(std::string_view line) override {
    compare(line);
    compare("\r\n");
  }

  // Whether the lines written are the whole file. Reads the rest of a kept file.
  bool same() {
    if (same_ && position_ == fill_) refill();
    if (same_ && fill_ != 0) differ(block_.data() + position_, '\0');
    while (keep_ && fill_ != 0)
      refill();
    return same_;
  }
  FirstDifference difference() const { return difference_; }
  std::string take_current() { return std::move(current_); }
  std::string take_new() { return std::move(new_); }

 private:
  void compare(std::string_view bytes) {
    if (keep_) new_.append(bytes);
    while (same_ && !bytes.empty()) {
      if (position_ == fill_) refill();
      if (fill_ == 0) {
        differ(nullptr, bytes.front());
        return;
      }
      const std::size_t n = std::min(bytes.size(), fill_ - position_);
      const std::uint8_t* at = block_.data() + position_;
      const auto [ours, theirs] =
          std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), at,
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
      const std::size_t matched = static_cast<std::size_t>(ours - bytes.begin());
      lines_ += static_cast<std::size_t>(std::count(bytes.begin(), ours, '\n'));
      if (matched < n) {
        differ(theirs, *ours);
        return;
      }
      position_ += n;
      bytes.remove_prefix(n);
    }
  }
  void differ(const std::uint8_t* current, char wanted) {
    same_ = false;
    difference_ = {cause_of(current, wanted), lines_};
  }
  void refill() {
    fill_ = raise_if_failed(FileOperation::Transfer, platform_.read(file_, block_));
    position_ = 0;
    if (keep_) current_.append(reinterpret_cast<const char*>(block_.data()), fill_);
  }

  Platform& platform_;
  FileHandle file_;
  bool keep_;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t fill_ = 0;
  std::size_t position_ = 0;
  bool same_ = true;
  std::size_t lines_ = 1;  // the line being compared, counted from 1
  FirstDifference difference_;
  std::string current_;
  std::string new_;
};

// Whether a name is there but no search finds it (a folder, or no plain file):
// the run's rename onto it fails.
bool blocked(Platform& platform, std::string_view name) {
  const auto opened = platform.open_file(make_full_path(platform, name).text, OpenAccess::ReadOnly);
  if (opened.ok()) {
    platform.close(opened.value);
    return false;
  }
  return opened.status.kind == FailureKind::AccessDenied;
}

// The first entry, in reading order, whose name is smaller than the one before it.
FirstDisorder first_disorder(const EntryTable& table, const LinePositions& positions) {
  for (std::size_t i = 1; i < table.count(); ++i) {
    if (key_greater(table.key(i - 1), table.key(i))) {
      return {positions.entry_lines[i], std::string(table.key(i - 1)), std::string(table.key(i))};
    }
  }
  return {};
}

class Checker {
 public:
  Checker(Runtime& rt, const CheckOptions& options) : rt_(rt), options_(options) {}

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
      result.failure = {err::kOutOfStringSpace, rt_.address};
    }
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
    AreaHolds holds = AreaHolds::Listing;
    try {
      holds = guard_the_area(platform, names, nullptr,
                             [&](const std::string& reason) { result.reason = reason; });
    } catch (const RunError& failure) {
      if (failure.code != err::kFileNotFound) throw;
      neither_file(result);
      return;
    }
    const bool listing_there = holds == AreaHolds::Listing;
    const bool backup_there = !listing_there || any_file_matches(platform, names.backup_path);
    if (listing_there && backup_there) {
      const auto attributes = platform.attributes(make_full_path(platform, names.backup_path).text);
      if (attributes.ok() && (attributes.value & kReadOnlyAttribute) != 0) {
        raise_run_error(err::kPathFileAccessError);
      }
      need_permission(result, names.backup_path, FileUse::Delete, FileOperation::Delete);
    }
    // An area with its backup alone gives the backup the listing's name first.
    if (!listing_there) {
      need_permission(result, names.backup_path, FileUse::Rename, FileOperation::Rename);
    }
    rt_.performing(at::RenameListing);
    if (listing_there && !backup_there && blocked(platform, names.backup_path)) {
      raise_run_error(err::kFileAlreadyExists);
    }
    if (listing_there) {
      need_permission(result, names.listing_path, FileUse::Rename, FileOperation::Rename);
    }
    if (listing_there) note_what_a_run_does_to_the_listing(result);
    const std::string& read = listing_there ? names.listing_path : names.backup_path;
    result.read_path = read;
    rt_.performing(at::OpenBackup);
    need_permission(result, read, FileUse::Read, FileOperation::OpenForInput);
    open_for_input(rt_.channels, read, kBackupChannel);
    const bool same = compare_with_a_run(result, read);
    if (!listing_there) {
      result.state = AreaCheck::State::BackupOnly;
    } else if (result.counts.lone_lf) {
      // Its lines run together, whether or not a run writes it again byte for byte.
      result.state = AreaCheck::State::LoneLf;
      result.bytes_unchanged = same;
    } else if (same) {
      result.state = AreaCheck::State::Sorted;
    } else if (result.upkeep.changed()) {
      result.state = AreaCheck::State::Upkeep;
    } else if (result.counts.reordered()) {
      result.state = AreaCheck::State::Reorder;
    } else {
      result.state = AreaCheck::State::Rewrite;
    }
    if (result.state != AreaCheck::State::Rewrite) result.difference = {};
  }

  // The run's reader, ordering and writer, their lines going to the comparison;
  // whether they are the file's own bytes.
  bool compare_with_a_run(AreaCheck& result, const std::string& read) {
    Platform& platform = rt_.platform;
    const OwnedFile raw(platform, open_input_file(platform, make_full_path(platform, read).text));
    ListingComparison comparison(platform, raw.get(), options_.keep_bytes);
    CountedLines pass_through(comparison, entries_, result.counts, &positions_);
    read_listing(rt_, kBackupChannel, pass_through, entries_, &positions_);
    const TextChannel& backup = *rt_.channels.find(kBackupChannel);
    result.counts.lone_lf = backup.kept_lone_lf;
    result.counts.lone_lfs = backup.lone_lfs;
    result.counts.first_lone_lf_line = backup.first_lone_lf_line;
    result.first_moved_header_line = result.counts.first_moved_header_line;
    result.disorder = first_disorder(entries_, positions_);
    if (options_.entry_names) {
      result.entries.reserve(entries_.count());
      for (std::size_t i = 0; i < entries_.count(); ++i)
        result.entries.push_back({std::string(entries_.key(i)), positions_.entry_lines[i]});
    }
    if (options_.upkeep) {
      rt_.performing(at::UpkeepEntries);
      result.upkeep = keep_up_listing(rt_, result.names, entries_, &positions_);
    }
    if (!rt_.settings.all_files.empty()) result.listed = listed_entries(result.names.prefix);
    order_and_write(rt_, entries_, comparison);
    result.counts.count_order(entries_);
    const bool same = comparison.same();
    result.difference = comparison.difference();
    if (options_.keep_bytes) {
      result.current_bytes = comparison.take_current();
      result.new_bytes = comparison.take_new();
    }
    return same;
  }

  void note_what_a_run_does_to_the_listing(AreaCheck& result) {
    Platform& platform = rt_.platform;
    const std::string listing = make_full_path(platform, result.names.listing_path).text;
    const auto attributes = platform.attributes(listing);
    result.listing_read_only = attributes.ok() && (attributes.value & kReadOnlyAttribute) != 0;
    result.owner_change = platform.owner_change(listing);
    result.listing_link = platform.symbolic_link(listing);
  }

  // The entries a run's file list takes of the area.
  std::size_t listed_entries(const std::string& prefix) {
    const DosDate today = rt_.platform.today();
    std::size_t listed = 0;
    for (std::size_t i = 0; i < entries_.count(); ++i)
      if (listed_as_new(rt_, prefix, entries_.key(i), today)) ++listed;
    return listed;
  }

  // Neither file: a missing folder ends a run at the renaming, an area without a
  // listing after its progress line.
  void neither_file(AreaCheck& result) {
    rt_.performing(at::RenameListing);
    try {
      open_for_input(rt_.channels, result.names.listing_path, kBackupChannel);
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
  }

  // Where the user this check runs as lacks a permission the run's step needs, the
  // step fails as the run's own call would.
  void need_permission(AreaCheck& result, const std::string& name, FileUse use,
                       FileOperation operation) {
    Platform& platform = rt_.platform;
    const PermissionCheck asked = platform.permission_for(make_full_path(platform, name).text, use);
    if (asked.refusal == PermissionRefusal::None) return;
    result.refusal = asked.refusal;
    raise_for(operation, asked.status);
  }

  Runtime& rt_;
  const CheckOptions& options_;
  EntryTable entries_{rt_.platform.large_memory()};
  LinePositions positions_;
};

BoardCheck control_file_failure(RunError failure) {
  if (failure.code == err::kPermissionDenied) return {BoardCheck::State::Busy, failure};
  // A control file that cannot be opened for another reason is passed over by the
  // run, whose end-of-file test then ends it.
  if (failure.code == err::kFileNotFound)
    failure = {err::kBadFileNameOrNumber, at::ControlEndOfFile};
  return {BoardCheck::State::Fails, failure};
}

}  // namespace

BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area,
                       const CheckOptions& options) {
  try {
    rt.performing(at::OpenControlFile);
    open_for_input(rt.channels, kControlFilePath, kControlChannel);
    const PlatformStatus held =
        rt.platform.hold_for_reading(rt.channels.find(kControlChannel)->file.get());
    if (!held.ok()) raise_run_error(err::kPermissionDenied);
  } catch (RunError& failure) {
    failure.address = rt.address;
    return control_file_failure(failure);
  }
  Checker checker(rt, options);
  std::string item;
  bool first = true;
  bool stopped = false;  // a run would have ended with a report in an earlier area
  try {
    for (;;) {
      rt.performing(at::ControlEndOfFile);
      if (end_of_file(rt.channels, kControlChannel)) break;
      rt.performing(at::ReadAreaPrefix);
      read_item(rt.channels, kControlChannel, item);
      if (observer != nullptr) observer->item_read(item, first);
      first = false;
      if (!rt.settings.handles(item)) continue;  // an area the operator did not name
      if (stopped) {
        AreaCheck not_reached;
        not_reached.names.prefix = item;
        not_reached.state = AreaCheck::State::NotReached;
        each_area(not_reached);
        continue;
      }
      const AreaCheck area = checker.check(item);
      stopped = area.run_stops_here() && !options.every_area;
      each_area(area);
    }
  } catch (RunError& failure) {
    failure.address = rt.address;
    close_channel(rt.channels, kControlChannel);
    // A run that ended in an earlier area never reads so far.
    if (stopped) return {};
    return {BoardCheck::State::Fails, failure};
  }
  close_channel(rt.channels, kControlChannel);
  return {};
}

}  // namespace kestrune
