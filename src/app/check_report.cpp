#include "app/check_report.h"

#include <algorithm>
#include <optional>

#include "app/command_line.h"
#include "app/unified_diff.h"
#include "app/wording.h"
#include "errors/message_table.h"
#include "listing/board_files.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

constexpr std::string_view kErrorPrefix = "kestrune: error: ";
// The words of a diagnostic whose cause a line before it gave.
constexpr std::string_view kExplained = "the line above says why, and what to do";

std::string order_words(const ListingCounts& counts) {
  std::string words;
  if (counts.moved_entries != 0)
    words = "reorder " + counted(counts.moved_entries, "entry", "entries");
  if (counts.headers_moved != 0) {
    if (!words.empty()) words += " and ";
    words += "move " + counted(counts.headers_moved, "header line", "header lines") + " to the top";
  }
  return words;
}

// The folder of a board name, as the operator's lines show it: "c:\bbs\games\".
std::string folder_of(const std::string& name) {
  const std::size_t end = name.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// What keeps the user from a run's step, and what to do about it.
std::string refusal_words(const AreaCheck& area) {
  const std::string folder = folder_of(area.names.listing_path);
  const std::string shown = folder.empty() ? std::string("the current folder") : folder;
  switch (area.refusal) {
    case PermissionRefusal::None:
      break;
    case PermissionRefusal::ReadOnlyMount:
      return "the file system that holds " + shown +
             " is mounted read-only: a run deletes, renames and makes files there; remount "
             "it for writing (mount -o remount,rw) before the run";
    case PermissionRefusal::FolderNotWritable:
      return "the folder " + shown +
             " does not let the user this check runs as write in it (a run deletes, renames "
             "and makes files there): run kestrune as the board's owner, or give that user "
             "write and search permission on the folder";
    case PermissionRefusal::FileNotReadable:
      return "the user this check runs as may not read " + area.read_path +
             ": run kestrune as the board's owner, or make the file readable for that user";
  }
  return {};
}

// "a run would end with Path not found (1F6B:00C0) renaming ...: no such folder; ..."
// with `remedy`, where given, in place of the report's own.
std::string would_fail(const RunError& failure, const AreaNames* area, OperatorView& view,
                       const std::string& remedy = {}) {
  std::string line = view.diagnostic(failure, area, !remedy.empty());
  if (line.starts_with(kErrorPrefix)) line.erase(0, kErrorPrefix.size());
  if (const std::size_t at = line.find(kExplained); !remedy.empty() && at != std::string::npos)
    line.replace(at, kExplained.size(), remedy);
  return "a run would end with " + line;
}

std::string rewrite_words(const FirstDifference& difference) {
  const std::string line = "line " + std::to_string(difference.line);
  switch (difference.cause) {
    case FirstDifference::Cause::CrAlone:
      return line + " ends in CR alone, not CR LF";
    case FirstDifference::Cause::LfAlone:
      return line + " ends in LF alone, not CR LF";
    case FirstDifference::Cause::NoFinalLineEnd:
      return "its last line (" + line + ") has no line end";
    case FirstDifference::Cause::NulByte:
      return line + " holds a NUL byte, which a run drops";
    case FirstDifference::Cause::CtrlZ:
      return line + " holds a Ctrl-Z, which ends the text: a run drops it and all after it";
    case FirstDifference::Cause::None:
    case FirstDifference::Cause::OtherBytes:
      break;
  }
  return "its bytes differ from a run's from " + line + " on";
}

// "add 2 entries (unlisted files) and prune 1 entry (no file)", then the order's words.
std::string upkeep_words(const AreaCheck& area) {
  std::vector<std::string> parts;
  if (!area.upkeep.added.empty())
    parts.push_back("add " + counted(area.upkeep.added.size(), "entry", "entries") +
                    " (unlisted files)");
  if (!area.upkeep.pruned.empty())
    parts.push_back("prune " + counted(area.upkeep.pruned.size(), "entry", "entries") +
                    " (no file)");
  if (area.counts.reordered()) parts.push_back(order_words(area.counts));
  std::string words;
  for (std::size_t i = 0; i < parts.size(); ++i)
    words += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return words;
}

// What the line of an area whose listing is read adds for the upkeep and the file list.
std::string upkeep_notes(const AreaCheck& area, bool file_list) {
  std::string notes;
  if (area.upkeep.held_back != 0) {
    notes += "; the folder holds no file, so --prune leaves " +
             counted(area.upkeep.held_back, "entry", "entries") + " in place";
  }
  if (file_list) notes += "; " + counted(area.listed, "entry", "entries") + " in the file list";
  return notes;
}

std::string area_line_without_notes(const AreaCheck& area, OperatorView& view) {
  const ListingCounts& counts = area.counts;
  std::string line = shown_prefix(area.names.prefix) + ": ";
  switch (area.state) {
    case AreaCheck::State::Sorted:
      return line + "sorted (" + counted(counts.entries, "entry", "entries") + ")";
    case AreaCheck::State::Reorder:
      return line + "would " + order_words(counts) + " (" +
             counted(counts.entries, "entry", "entries") + " in all)";
    case AreaCheck::State::Upkeep:
      return line + "would " + upkeep_words(area) + " (" +
             counted(counts.entries, "entry", "entries") + " in all)";
    case AreaCheck::State::Rewrite:
      return line + "in order, but a run would rewrite it: " + rewrite_words(area.difference);
    case AreaCheck::State::LoneLf:
      return line +
             "LF-only line ends: its lines run together and are not sorted; convert it "
             "to CR LF (e.g. unix2dos) or run kestrune " +
             std::string(kLfEndsLinesOption);
    case AreaCheck::State::BackupOnly:
      return line + "backup only: a run writes files.bbs anew from files.bak" +
             (counts.reordered() || area.upkeep.changed() ? " and would " + upkeep_words(area)
                                                          : std::string());
    case AreaCheck::State::NoListing:
      return line + "no listing (neither files.bbs nor files.bak): " +
             would_fail(area.failure, &area.names, view);
    case AreaCheck::State::MissingFolder: {
      const NameOnHost listing = view.on_host(area.names.listing_path);
      const std::string folder = listing.host_path.substr(0, listing.host_path.rfind('/'));
      const std::string where = folder.empty() ? "" : " (host " + folder + ")";
      line += "missing folder" + where + ": a run would end with " +
              std::string(message_for(area.failure.code));
      // As the run's own diagnostic: a folder not found may come from its drive.
      const std::string note = view.drive_note(listing.drive);
      return note.empty() ? line : line + "; " + note;
    }
    case AreaCheck::State::Fails:
      return line + would_fail(area.failure, &area.names, view,
                               area.refusal != PermissionRefusal::None ? refusal_words(area)
                                                                       : area.reason);
    case AreaCheck::State::NotReached:
      return line + "not reached: a run would stop at an area before it";
  }
  return line;
}

}  // namespace

std::string area_check_line(const AreaCheck& area, OperatorView& view, bool file_list) {
  std::string line = area_line_without_notes(area, view);
  switch (area.state) {
    case AreaCheck::State::Sorted:
    case AreaCheck::State::Reorder:
    case AreaCheck::State::Upkeep:
    case AreaCheck::State::Rewrite:
    case AreaCheck::State::LoneLf:
    case AreaCheck::State::BackupOnly:
      return line + upkeep_notes(area, file_list);
    case AreaCheck::State::NoListing:
    case AreaCheck::State::MissingFolder:
    case AreaCheck::State::Fails:
    case AreaCheck::State::NotReached:
      break;
  }
  return line;
}

std::vector<std::string> area_detail_lines(const AreaCheck& area) {
  std::vector<std::string> lines;
  if (area.disorder.line != 0) {
    lines.push_back(area.read_path + ":" + std::to_string(area.disorder.line) + ": " +
                    area.disorder.before + " before " + area.disorder.after);
  }
  if (area.first_moved_header_line != 0) {
    lines.push_back(area.read_path + ":" + std::to_string(area.first_moved_header_line) +
                    ": a header line after an entry, which a run moves to the top");
  }
  for (const PrunedEntry& entry : area.upkeep.pruned) {
    lines.push_back(area.read_path + ":" + std::to_string(entry.line) + ": " + entry.name +
                    " would be pruned: no such file is in " + shown_prefix(area.names.prefix));
  }
  for (const std::string& file : area.upkeep.added)
    lines.push_back(area.read_path + ": an entry would be added for " + file);
  return lines;
}

std::string area_diff(const AreaCheck& area) {
  const std::string& listing = area.names.listing_path;
  if (area.run_stops_here() || area.state == AreaCheck::State::NotReached) return {};
  if (area.state == AreaCheck::State::BackupOnly) {
    return unified_diff("", area.new_bytes, "/dev/null", listing);
  }
  return unified_diff(area.current_bytes, area.new_bytes, listing, listing);
}

std::string board_check_line(const BoardCheck& board, OperatorView& view) {
  const std::string name(kControlFilePath);
  switch (board.state) {
    case BoardCheck::State::Read:
      return {};
    case BoardCheck::State::Busy:
      return name + ": a kestrune run is sorting the board now; check again when it has ended";
    case BoardCheck::State::Fails:
      return name + ": " + would_fail(board.failure, nullptr, view);
  }
  return {};
}

int area_exit_code(const AreaCheck& area) {
  switch (area.state) {
    case AreaCheck::State::Sorted:
      return kExitCheckSorted;
    case AreaCheck::State::Reorder:
    case AreaCheck::State::Upkeep:
    case AreaCheck::State::Rewrite:
    case AreaCheck::State::LoneLf:
    case AreaCheck::State::BackupOnly:
      return kExitCheckWork;
    case AreaCheck::State::NoListing:
    case AreaCheck::State::MissingFolder:
    case AreaCheck::State::Fails:
    case AreaCheck::State::NotReached:
      return kExitTrouble;
  }
  return kExitTrouble;
}

int check_and_report(Runtime& rt, OperatorView& view, const CheckRequest& request,
                     OutputStream& lines, OutputStream& diff_out) {
  int code = kExitCheckSorted;
  // The line of an area where a run would stop, held until it is known whether any
  // area comes after it.
  std::optional<std::string> stop_line;
  const auto write_held = [&](bool areas_follow) {
    if (!stop_line) return;
    *stop_line += areas_follow ? "; a run would stop here; the areas after it would not be sorted"
                               : "; a run would stop here";
    lines.write(*stop_line + "\n");
    stop_line.reset();
  };
  CheckOptions options;
  options.keep_bytes = request.diff;
  options.upkeep = true;
  const bool file_list = !rt.settings.all_files.empty();
  const BoardCheck board = check_board(
      rt, &view,
      [&](const AreaCheck& area) {
        write_held(true);
        code = std::max(code, area_exit_code(area));
        if (area.run_stops_here()) {
          stop_line = area_check_line(area, view, file_list);
          return;
        }
        if (request.diff && !needs_no_run(area)) diff_out.write(area_diff(area));
        if (request.quiet && needs_no_run(area)) return;
        lines.write(area_check_line(area, view, file_list) + "\n");
        if (request.verbose) {
          for (const std::string& detail : area_detail_lines(area))
            lines.write(detail + "\n");
        }
      },
      options);
  write_held(false);
  if (board.state != BoardCheck::State::Read) {
    code = kExitTrouble;
    lines.write(board_check_line(board, view) + "\n");
  }
  return code;
}

}  // namespace kestrune
