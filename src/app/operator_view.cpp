/*
 * Turns the events of a run into warnings, error lines and timed progress lines, all sent through
 * out_. inspect_control_file and announce_start speak before the run; the observer callbacks then
 * report each area and count its outcome in tally_, and summarize reads those counts at the end.
 * item_read starts the clock that area_sorted stops, so the two belong together for each area.
 * Board names are resolved through make_full_path, whose RunError is caught here, so a refused
 * name costs a detail of a message and not the run.
 */
#include "app/operator_view.h"

#include <cstdio>
#include <optional>

#include "app/control_file_warnings.h"
#include "app/wording.h"
#include "errors/run_error.h"
#include "files/full_path.h"
#include "files/owned_file.h"
#include "listing/board_files.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

// More than any control file holds; the warnings look no further.
constexpr std::size_t kControlFileLook = 1 << 20;

}  // namespace

std::string utc_time_text(std::chrono::system_clock::time_point when) {
  // Rounding down to the day, not toward zero, keeps the time of day from going negative even for
  // moments before 1970.
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(when - day));
  char text[40];
  // Fractions of a second are cut, not rounded: 03:30:00.9 still shows 03:30:00. snprintf keeps
  // within the buffer whatever the year.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

std::string milliseconds_text(std::chrono::steady_clock::duration elapsed) {
  // The floating-point duration keeps the fraction that an integer cast would drop: 1,234,567 ns
  // becomes 1.234567 and prints as "1.2 ms".
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

void OperatorView::inspect_control_file(bool lf_ends_lines) {
  // Declared outside the try block because the warnings are worked out after the file is closed.
  std::string bytes;
  try {
    const FullPath path = make_full_path(platform_, kControlFilePath);
    const auto opened = platform_.open_file(path.text, OpenAccess::ReadOnly);
    if (!opened.ok()) return;  // the run says what is wrong with it
    OwnedFile file(platform_, opened.value);
    std::uint8_t block[4096];
    // The limit is tested before each read, so the last block may carry the text past it by up to
    // 4095 bytes.
    while (bytes.size() < kControlFileLook) {
      const auto got = platform_.read(file.get(), block);
      // A failed read counts as the end of the file: what was read up to then is still examined.
      if (!got.ok() || got.value == 0) break;
      bytes.append(reinterpret_cast<const char*>(block), got.value);
    }
    // release() takes the handle out of the owner, so this call is the one that closes it.
    platform_.close(file.release());
  } catch (const RunError&) {
    return;
  }
  for (const std::string& warning : control_file_byte_warnings(bytes, lf_ends_lines))
    out_.note(Priority::Warning, warning);
}

void OperatorView::item_read(const std::string& item, bool first) {
  // The count restarts with the first item, so that item is number 1 in its warnings even if items
  // were read before.
  if (first) items_ = 0;
  ++items_;
  area_start_ = Clock::now();
  // A prefix that begins with '/' is a board name on the current drive too: only one
  // that names a host folder is taken for a host path; so is a home folder's "~/".
  const std::optional<std::string> board_name =
      item.starts_with('/') ? host_.board_name_of_folder(item) : std::nullopt;
  // "~/boards/A" counts as a host path, while "~A" has no slash and stays an ordinary prefix.
  const bool home_folder = item.starts_with('~') && item.find('/') != std::string::npos;
  const bool host_like = board_name.has_value() || home_folder;
  for (const std::string& warning : item_warnings(item, items_, host_like, board_name.value_or("")))
    out_.note(Priority::Warning, warning);
}

// The host path of a name that bears a read-only file; empty where it bears none.
std::string OperatorView::read_only_file(const std::string& name) {
  try {
    const FullPath path = make_full_path(platform_, name);
    const auto attributes = platform_.attributes(path.text);
    // Attributes that can't be read count as not read-only, so the caller gets the empty string
    // here too.
    if (attributes.ok() && (attributes.value & kReadOnlyAttribute) != 0) {
      return host_.host_path(path.text);
    }
  } catch (const RunError&) {
    // The name rule refuses it: nothing of it is on the host.
  }
  return {};
}

// What a name is when it is a symbolic link; not one where the name rule refuses it.
SymbolicLink OperatorView::symbolic_link_at(const std::string& name) {
  try {
    return platform_.symbolic_link(make_full_path(platform_, name).text);
  } catch (const RunError&) {
    return {};
  }
}

// The host paths of the area's files that are read-only, which a run needs writable.
std::vector<std::string> OperatorView::read_only_files(const AreaNames& area) {
  std::vector<std::string> paths;
  // Pointers, because a braced list of strings would copy both names. The backup comes first in
  // the result, and so in the command built from it.
  for (const std::string* name : {&area.backup_path, &area.listing_path}) {
    if (std::string path = read_only_file(*name); !path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

void OperatorView::area_sorted(const AreaNames& area, const ListingCounts& counts) {
  // A read-only listing became the backup: the next run would refuse to delete it.
  const bool read_only = !read_only_file(area.backup_path).empty();
  if (read_only) {
    out_.note(Priority::Warning,
              "kestrune: warning: " + area.backup_path +
                  " is read-only (the listing it was had its owner-write bit clear), so the"
                  " next run will refuse to delete it and end there; make it writable now: " +
                  make_writable_command(read_only_files(area)));
  }
  // A listing that was a symbolic link: the link is the backup now.
  const SymbolicLink link = symbolic_link_at(area.backup_path);
  // A link whose target is missing gets no warning, since the text below speaks of a target that
  // still exists.
  if (link.is_link && !link.leads_nowhere) {
    out_.note(Priority::Warning, "kestrune: warning: " + area.listing_path +
                                     " was a symbolic link to " + link.target +
                                     ": the link is kept as " + area.backup_path + ", and " +
                                     area.listing_path + " is now a plain file of its own (" +
                                     link.target + " itself is unchanged); make " +
                                     area.listing_path + " a link again if the board needs one");
  }
  tally_.entries += counts.entries;
  // Each sorted area lands in exactly one of these counts, and the first match wins: an area both
  // reordered and left with a read-only backup adds to read_only alone.
  if (counts.lone_lf) {
    ++tally_.lf_only;
  } else if (read_only) {
    ++tally_.read_only;
  } else if (counts.reordered()) {
    ++tally_.reordered;
  } else {
    ++tally_.sorted_already;
  }
  if (!verbose_) return;
  // Builds, for example, "kestrune: A (host /b/a): 2 entries, 1 header line, changed: 1 entry and
  // 0 header lines moved, 1.2 ms"; the host part drops out when the listing has no host path.
  std::string line = "kestrune: " + shown_prefix(area.prefix);
  const NameOnHost listing = on_host(area.listing_path);
  if (!listing.host_path.empty()) line += " (host " + listing.host_path + ")";
  line += ": " + counted(counts.entries, "entry", "entries") + ", " +
          counted(counts.header_lines, "header line", "header lines") + ", ";
  line += counts.reordered()
              ? "changed: " + counted(counts.moved_entries, "entry", "entries") + " and " +
                    counted(counts.headers_moved, "header line", "header lines") + " moved"
              : "order unchanged";
  if (counts.lone_lf) line += ", LF line ends not sorted";
  line += ", " + milliseconds_text(Clock::now() - area_start_);
  out_.note(Priority::Info, line);
}

void OperatorView::announce_start() {
  if (!verbose_) return;
  std::string line = "kestrune: " + utc_time_text(std::chrono::system_clock::now()) + ": run";
  // The root of drive C stands for the board; without a host path for it the line just ends after
  // "run".
  if (const std::string board = host_.host_path("C:\\"); !board.empty())
    line += " on the board in " + board;
  out_.note(Priority::Info, line);
}

void OperatorView::summarize(bool ended_with_report) {
  // Comes before the verbose test, so failed areas are reported in a quiet run as well.
  if (!failed_areas_.empty()) {
    std::string names;
    for (const std::string& prefix : failed_areas_)
      names += (names.empty() ? "" : ", ") + shown_prefix(prefix);
    out_.note(Priority::Error,
              "kestrune: error: " + counted(failed_areas_.size(), "area", "areas") + " failed (" +
                  names + "), each left as it was; the run went on with the others");
  }
  if (!verbose_) return;
  // This time runs from the construction of the object, so it includes the work done before the
  // first area.
  std::string line = "kestrune: " + tally_text(tally_, TallyWords::Run) + ", " +
                     milliseconds_text(Clock::now() - run_start_);
  if (ended_with_report) line += "; the run ended with an error report";
  out_.note(Priority::Info, line);
}

void OperatorView::ended_with_report(const RunError& error, const AreaNames* area, bool explained) {
  // A null area means the error belongs to no area, so nothing is counted. The prefix isn't added
  // to failed_areas_, because the summary says of those that the run went on.
  if (area != nullptr) ++tally_.failed;
  out_.note(Priority::Error, diagnostic(error, area, explained).line());
}

void OperatorView::area_failed(const RunError& error, const AreaNames& area, bool explained) {
  ++tally_.failed;
  failed_areas_.push_back(area.prefix);
  out_.note(Priority::Error, diagnostic(error, &area, explained).line());
}

void OperatorView::area_left_changing(const AreaNames&) {
  ++tally_.left_changing;
}

Diagnostic OperatorView::diagnostic(const RunError& error, const AreaNames* area, bool explained) {
  RefusalFacts facts;
  // The files are looked up only for this cause, as it is the one case here that fills in
  // read_only.
  if (area != nullptr && error.cause == RefusalCause::FileReadOnly) {
    facts.read_only = read_only_files(*area);
  }
  if (error.cause == RefusalCause::FolderNotWritable ||
      error.cause == RefusalCause::FolderNotSearchable) {
    try {
      // Without an area, the folder in question is taken to be the control file's.
      const std::string name = area != nullptr ? area->listing_path : std::string(kControlFilePath);
      facts.folder_access = host_.folder_access(make_full_path(platform_, name).text,
                                                error.cause == RefusalCause::FolderNotSearchable);
    } catch (const RunError&) {
      // The name rule refuses it: the line says what it can without.
    }
  }
  return diagnostic_of(
      error, area, explained, [this](std::string_view name) { return on_host(name); },
      [this](char letter) { return host_.drive_note(letter); }, facts);
}

std::string OperatorView::drive_note(char letter) {
  return letter == 0 ? std::string() : host_.drive_note(letter).text;
}

NameOnHost OperatorView::on_host(std::string_view name) {
  NameOnHost where;
  // Set from the name as written, so a refused name such as "c:\..." still reports drive C; a name
  // that resolves replaces it with the drive of its full path.
  if (name.size() >= 2 && name[1] == ':') where.drive = to_upper(name[0]);
  try {
    const FullPath path = make_full_path(platform_, name);
    where.drive = path.text[0];
    where.host_path = host_.host_path(path.text);
  } catch (const RunError&) {
    // The name rule refuses it: it has no host path.
  }
  return where;
}

}  // namespace kestrune
