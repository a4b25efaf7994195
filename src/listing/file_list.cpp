/*
 * Builds one combined listing out of the listings of the given areas. write_file_list opens the
 * output, then list_area reads each area's listing line by line and hands the lines to an
 * AreaInList, which writes, holds back or drops them. Under a day limit, listed_as_new decides
 * about an entry by the date of its file. Output and input use separate channels, and a failure at
 * either removes both before it travels on.
 */
#include "listing/file_list.h"

#include "errors/run_error.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/owned_file.h"
#include "files/text_input.h"
#include "listing/area_files.h"
#include "listing/board_files.h"
#include "listing/listing_line.h"
#include "listing/listing_output.h"
#include "listing/step_addresses.h"
#include "order/sort_key.h"
#include "platform/bytes.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

// Days since 1 March of year 0 of the proleptic Gregorian calendar.
long day_number(const DosDate& date) {
  // The year starts in March, so a leap day falls at its end: 29 February 2000 counts in year 1999
  // and gives 730484, 1 March 2000 gives 730485.
  const long year = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down and keep
  // of_era within 0 to 399.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long of_era = year - era * 400;
  const long month = date.month > 2 ? date.month - 3 : date.month + 9;
  // Days before the month, from March as 0: April gives 155 / 5 = 31, May 308 / 5 = 61.
  const long of_year = (153 * month + 2) / 5 + date.day - 1;
  const long of_400 = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
  return era * 146097 + of_400;
}

// The lines of one area's listing that the file list takes, after its header line,
// which is written only once the area is known to have any (with --new-files, an area
// without a new entry is left out).
class AreaInList {
 public:
  AreaInList(Runtime& rt, const std::string& prefix, ListingLines& out, const DosDate& today)
      : rt_(rt), prefix_(prefix), out_(out), today_(today) {
    // A negative limit lets every entry pass, so no line needs to be held back.
    if (rt.settings.new_files_days < 0) start();
  }

  void take(const std::string& line) {
    switch (classify_line(line)) {
      case LineKind::Continuation:
        if (!seen_entry_) {
          keep(line);  // before the first entry, among the header lines
        } else if (entry_listed_) {
          // A continuation shares the fate of its entry: after one left out it is dropped too.
          out_.write_line(line);
        }
        break;
      case LineKind::PassThrough:
        keep(line);
        break;
      case LineKind::Entry:
        seen_entry_ = true;
        // Stays in force for the continuation lines until the next entry.
        entry_listed_ = listed_as_new(rt_, prefix_, sort_key(line), today_);
        if (!entry_listed_) break;
        start();
        out_.write_line(line);
        break;
    }
  }

 private:
  // Runs its body once per area: the header line first, then the held lines in the order they were
  // read.
  void start() {
    if (started_) return;
    started_ = true;
    out_.write_line(file_list_header(prefix_));
    for (const std::string& line : held_)
      out_.write_line(line);
    held_.clear();
  }
  void keep(const std::string& line) {
    if (started_) {
      out_.write_line(line);
    } else {
      held_.push_back(line);
    }
  }

  Runtime& rt_;
  // Prefix and date are references, so both must outlive this object.
  const std::string& prefix_;
  ListingLines& out_;
  const DosDate& today_;
  bool started_ = false;
  bool seen_entry_ = false;
  bool entry_listed_ = false;
  std::vector<std::string> held_;  // header lines, until the area is known to be listed
};

void list_area(Runtime& rt, const std::string& prefix, ListingLines& out, const DosDate& today) {
  AreaInList area(rt, prefix, out, today);
  rt.performing(at::FileListReadArea);
  try {
    open_for_input(rt.channels, area_file(prefix, kListingName), kFileListAreaChannel);
  } catch (const RunError& failure) {
    // Only a missing listing is passed over; any other error ends the whole file list.
    if (failure.code != err::kFileNotFound) throw;
    return;  // an area without a listing has nothing to list
  }
  std::string line;
  while (!end_of_file(rt.channels, kFileListAreaChannel)) {
    read_line(rt.channels, kFileListAreaChannel, line);
    area.take(line);
    // Taking a line may write under the output's own addresses, so the reading step is set again
    // before the next read.
    rt.performing(at::FileListReadArea);
  }
  close_channel(rt.channels, kFileListAreaChannel);
}

}  // namespace

std::string file_list_header(const std::string& prefix) {
  return " Files of " + (prefix.empty() ? std::string(kListingName) : prefix);
}

bool may_be_file_list(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  const std::string file = upper_ascii(name.substr(last == std::string_view::npos ? 0 : last + 1));
  const std::string control =
      upper_ascii(kControlFilePath.substr(kControlFilePath.rfind('\\') + 1));
  // Only the last part of the name counts, so these three names are refused in any folder and any
  // letter case.
  return file != upper_ascii(kListingName) && file != upper_ascii(kBackupName) && file != control;
}

void write_file_list(Runtime& rt, const std::vector<std::string>& prefixes) {
  const std::string& name = rt.settings.all_files;
  rt.performing(at::FileListOpen);
  // Checked on the full path and before the output is opened.
  if (!may_be_file_list(make_full_path(rt.platform, name).text)) raise_run_error(err::kBadFileName);
  open_for_output(rt.channels, name, kFileListChannel);
  try {
    ListingOutput out(rt, kFileListChannel, at::FileListSelect, at::FileListWrite);
    // Asked once, so that every area is measured against the same day even if midnight passes.
    const DosDate today = rt.platform.today();
    for (const std::string& prefix : prefixes)
      list_area(rt, prefix, out, today);
    rt.performing(at::FileListClose);
    // Closed inside the try, so a failing close also leads to the removal below.
    close_channels(rt.channels, {kFileListChannel});
  } catch (...) {
    // The file list never takes its name unless it is whole.
    rt.channels.remove(kFileListAreaChannel);
    rt.channels.remove(kFileListChannel);
    throw;
  }
}

long days_between(const DosDate& from, const DosDate& to) {
  return day_number(to) - day_number(from);
}

bool listed_as_new(Runtime& rt, const std::string& prefix, std::string_view name,
                   const DosDate& today) {
  if (rt.settings.new_files_days < 0) return true;
  if (name.empty()) return false;
  Platform& platform = rt.platform;
  const std::string file = file_named(platform, prefix, name);
  if (file.empty()) return false;
  const auto opened =
      platform.open_file(make_full_path(platform, prefix + file).text, OpenAccess::ReadOnly);
  if (!opened.ok()) return false;
  const OwnedFile held(platform, opened.value);
  const auto date = platform.file_date(held.get());
  // The limit is inclusive: with 7, a file of 1 March is still listed on 8 March but not on 9
  // March. A file dated after today gives a negative count and is listed.
  return date.ok() && days_between(date.value, today) <= rt.settings.new_files_days;
}

}  // namespace kestrune
