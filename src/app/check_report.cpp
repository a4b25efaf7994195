/*
 * Turns the results of a board check into lines, diffs and an exit code. check_and_report hands
 * check_board a callback, which counts an area into the tally, raises the exit code and builds the
 * area's line from its state, the notes on its listing and those on its upkeep. The held stop
 * line, the stopped flag, the tally and the code live across the calls. A held line is written by
 * the next call or after check_board returns, because its ending depends on whether more areas
 * follow.
 */
#include "app/check_report.h"

#include <algorithm>
#include <optional>

#include "app/board_tally.h"
#include "app/command_line.h"
#include "app/unified_diff.h"
#include "app/wording.h"
#include "errors/message_table.h"
#include "listing/area_guards.h"
#include "listing/board_files.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

// Either part may be missing: 3 moved entries and 1 moved header line give "reorder 3 entries and
// move 1 header line to the top". With both counts at zero the result is empty.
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
  // The cut comes after the last backslash, slash or colon: "c:\bbs\games\files.bbs" gives
  // "c:\bbs\games\" and "c:files.bbs" gives "c:". A name with none of them gives an empty string,
  // which refusal_words shows as the current folder.
  const std::size_t end = name.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// What keeps the user from a run's step, and what to do about it.
std::string refusal_words(const AreaCheck& area) {
  const std::string folder = folder_of(area.names.listing_path);
  const std::string shown = folder.empty() ? std::string("the current folder") : folder;
  // None ends in an empty string. area_state_line calls this only where there is a refusal, and
  // passes area.reason as the remedy otherwise.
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
  return "a run would end with " + view.diagnostic(failure, area, false).text(remedy);
}

std::string rewrite_words(const FirstDifference& difference) {
  const std::string line = "line " + std::to_string(difference.line);
  // None and OtherBytes share the general wording after the switch, which can still tell the line
  // where the difference begins.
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

// What a run does besides its line's state that the operator should know of.
std::string notes_on_the_listing(const AreaCheck& area, OperatorView& view) {
  // Each note starts with "; ", so that it can be appended to the state line and several can
  // follow one another. With nothing to say the result is empty.
  std::string notes;
  const std::string& listing = area.names.listing_path;
  if (area.listing_link.is_link) {
    notes += "; " + listing + " is a symbolic link to " + area.listing_link.target +
             ": a run keeps the link as " + area.names.backup_path + " and makes " + listing +
             " a plain file of its own";
  }
  // The listing appears under its board name and, in the chmod command, under its host path, since
  // a host shell does not know names such as c:\bbs\games\files.bbs.
  if (area.listing_read_only) {
    notes += "; " + listing + " is read-only: a run sorts it, but its backup " +
             area.names.backup_path +
             " is then read-only and the next run stops there (with -k, passes the area over); "
             "make it writable now: chmod u+w " +
             view.on_host(listing).host_path;
  }
  if (!area.owner_change.owner.empty()) {
    notes += "; " + listing + " belongs to " + area.owner_change.owner + ", but a run as " +
             area.owner_change.run_user + " would make the new listing belong to " +
             area.owner_change.run_user + ": run kestrune as " + area.owner_change.owner +
             " or as root";
  }
  return notes;
}

// "add 2 entries (unlisted files) and prune 1 entry (no file)", then the order's words.
std::string upkeep_words(const AreaCheck& area) {
  // The phrases are collected first and joined afterwards, as the separator before each depends on
  // how many there are.
  std::vector<std::string> parts;
  if (!area.upkeep.added.empty())
    parts.push_back("add " + counted(area.upkeep.added.size(), "entry", "entries") +
                    " (unlisted files)");
  if (!area.upkeep.pruned.empty())
    parts.push_back("prune " + counted(area.upkeep.pruned.size(), "entry", "entries") +
                    " (no file)");
  if (area.counts.reordered()) parts.push_back(order_words(area.counts));
  std::string words;
  // Three parts become "add 2 entries (unlisted files), prune 1 entry (no file) and reorder 5
  // entries": index 0 gets no separator, index 1 a comma and the last one " and ". The test for
  // index 0 comes first, so a single part, which is also the last, gets none.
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
  // With a file list the count is shown even at 0, unlike held_back above.
  if (file_list) notes += "; " + counted(area.listed, "entry", "entries") + " in the file list";
  return notes;
}

// The area's line without the notes on its listing.
std::string area_state_line(const AreaCheck& area, OperatorView& view) {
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
      // bytes_unchanged decides the wording here and, in area_exit_code, whether the area counts
      // as work.
      return line + "LF-only line ends: " + lone_lf_words(counts) +
             ", so its lines run together and a run does not sort them" +
             (area.bytes_unchanged ? " (nor change a byte)" : "") + "; " + lone_lf_remedy();
    case AreaCheck::State::BackupOnly:
      // The added words need a change to name: with no order change and no upkeep, upkeep_words
      // would be empty and the line would break off after "and would".
      return line + "backup only: a run writes files.bbs anew from files.bak" +
             (counts.reordered() || area.upkeep.changed() ? " and would " + upkeep_words(area)
                                                          : std::string());
    case AreaCheck::State::NoListing:
      return line + "no listing (neither files.bbs nor files.bak): " +
             would_fail(area.failure, &area.names, view);
    case AreaCheck::State::MissingFolder: {
      const NameOnHost listing = view.on_host(area.names.listing_path);
      // Cuts the file name off: "/srv/bbs/games/files.bbs" leaves "/srv/bbs/games". A listing
      // directly in the host's root leaves nothing, and the line then omits the host part.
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
    case AreaCheck::State::FolderHeld:
      return line +
             "its folder is held by another process now (another kestrune run, or another "
             "program): a run would wait for it up to 5 minutes, then leave the area as it "
             "stands; check again later";
    case AreaCheck::State::LeftChanging:
      return line +
             "a run would take its listing for one that another program keeps changing and "
             "leave it as it stands, unsorted: a name the run cannot replace stands as "
             "files.bak (a symbolic link that leads nowhere?); remove it";
  }
  // Reached only by a state without a case above; the line then holds the prefix alone.
  return line;
}

}  // namespace

std::string area_check_line(const AreaCheck& area, OperatorView& view, bool file_list) {
  const std::string line = area_state_line(area, view) + notes_on_the_listing(area, view);
  // Upkeep notes go only to states in which the check has a listing's outcome to tell. The states
  // left out here are the same ones that area_exit_code counts as trouble.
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
    case AreaCheck::State::FolderHeld:
    case AreaCheck::State::LeftChanging:
      break;
  }
  return line;
}

std::vector<std::string> area_detail_lines(const AreaCheck& area) {
  std::vector<std::string> lines;
  // Line number 0 stands for "no such place", here and in the next test, so a listing in order
  // yields neither line.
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
  // An entry still to be added has no line in the listing, so the path stands without a number.
  for (const std::string& file : area.upkeep.added)
    lines.push_back(area.read_path + ": an entry would be added for " + file);
  return lines;
}

std::string diff_file_name(const std::string& listing_path, OperatorView& view) {
  const NameOnHost listing = view.on_host(listing_path);
  std::string drive_folder = view.on_host(std::string(1, listing.drive) + ":\\").host_path;
  // Without the final slash, a drive folder /srv/bbs would also match a path below /srv/bbs2, and
  // the cut would leave a slash in front of the name.
  if (!drive_folder.ends_with('/')) drive_folder += '/';
  // With drive C at /srv/bbs, the path /srv/bbs/games/files.bbs becomes games/files.bbs. A path
  // that does not begin with the drive's folder is kept whole.
  std::string below = listing.host_path.starts_with(drive_folder)
                          ? listing.host_path.substr(drive_folder.size())
                          : listing.host_path;
  // Below another drive's folder: a first folder no DOS name can be, so that patch in
  // drive C's folder never takes it for a file of drive C.
  if (listing.drive != 'C') below = std::string(1, listing.drive) + ":/" + below;
  return below;
}

std::string area_diff(const AreaCheck& area, OperatorView& view) {
  if (!area.run_writes_listing()) return {};
  const std::string name = diff_file_name(area.names.listing_path, view);
  // An old side named /dev/null marks a new file in a unified diff, so that patch creates it. The
  // old text passed below is empty in the same case: a file that is not there has no lines to
  // remove.
  const std::string current =
      area.state == AreaCheck::State::BackupOnly ? "/dev/null" : "a/" + name;
  std::string diff =
      unified_diff(area.state == AreaCheck::State::BackupOnly ? "" : area.current_bytes,
                   area.new_bytes, current, "b/" + name);
  // An empty diff goes back as it is, because the heading added below must not stand with no
  // change under it.
  if (diff.empty()) return diff;
  return "kestrune area " + shown_prefix(area.names.prefix) + " (" + area.names.listing_path +
         ")\n" + diff;
}

std::string board_check_line(const BoardCheck& board, OperatorView& view) {
  const std::string name(kControlFilePath);
  switch (board.state) {
    // A board that was read needs no line; check_and_report calls this only for the other states.
    case BoardCheck::State::Read:
      return {};
    case BoardCheck::State::Busy:
      return name + ": a kestrune run is sorting the board now; check again when it has ended";
    case BoardCheck::State::Fails:
      // No area is passed, because the failure concerns the board and not one of its areas.
      return name + ": " + would_fail(board.failure, nullptr, view);
  }
  return {};
}

int area_exit_code(const AreaCheck& area) {
  switch (area.state) {
    case AreaCheck::State::Sorted:
      return kExitCheckSorted;
    case AreaCheck::State::LoneLf:
      // An LF-only listing counts as work only if a run would change its bytes, though its line is
      // never worded as sorted.
      return area.bytes_unchanged ? kExitCheckSorted : kExitCheckWork;
    case AreaCheck::State::Reorder:
    case AreaCheck::State::Upkeep:
    case AreaCheck::State::Rewrite:
    case AreaCheck::State::BackupOnly:
      return kExitCheckWork;
    case AreaCheck::State::NoListing:
    case AreaCheck::State::MissingFolder:
    case AreaCheck::State::Fails:
    case AreaCheck::State::FolderHeld:
    case AreaCheck::State::LeftChanging:
      return kExitTrouble;
  }
  // The switch has no default, so a state added without a case ends here and counts as trouble
  // rather than as sorted.
  return kExitTrouble;
}

void count_in(BoardTally& tally, const AreaCheck& area, bool not_reached) {
  // These areas, and the changing ones below, return before their entries are added, so the total
  // of entries leaves them out.
  if (not_reached || area.state == AreaCheck::State::FolderHeld) {
    ++tally.not_reached;
    return;
  }
  if (area.state == AreaCheck::State::LeftChanging) {
    ++tally.left_changing;
    return;
  }
  tally.entries += area.counts.entries;
  // The order of the tests settles areas that fit several counts, so that each raises only one: a
  // Sorted area with a read-only listing counts as read_only, and one where the run stops counts
  // as failed whatever its state.
  if (area.run_stops_here()) {
    ++tally.failed;
  } else if (area.state == AreaCheck::State::LoneLf) {
    ++tally.lf_only;
  } else if (area.listing_read_only) {
    ++tally.read_only;
  } else if (area.state == AreaCheck::State::Sorted) {
    ++tally.sorted_already;
  } else if (area.state == AreaCheck::State::Reorder) {
    ++tally.reordered;
  } else {
    // Upkeep, Rewrite and BackupOnly land here, even where entries also move.
    ++tally.rewritten;
  }
}

int check_and_report(Runtime& rt, OperatorView& view, const CheckRequest& request,
                     OutputStream& lines, OutputStream& diff_out) {
  // Starts at the lowest code and is only raised by std::max, so one area in trouble outweighs
  // many sorted ones. This relies on the codes growing with the gravity of the result.
  int code = kExitCheckSorted;
  const bool keep_going = rt.settings.keep_going;
  // The line of the first area where a run without -k would stop, held until it is
  // known whether any area comes after it.
  std::optional<std::string> stop_line;
  bool stopped = false;  // a run without -k would have stopped at an earlier area
  const auto write_held = [&](bool areas_follow) {
    if (!stop_line) return;
    *stop_line += areas_follow
                      ? "; a run would stop here (with -k it would go on with the areas after it)"
                      : "; a run would stop here";
    lines.write(*stop_line + "\n");
    // Emptying the held line makes later calls do nothing, so write_held can run before each area
    // and once more at the end without writing it twice.
    stop_line.reset();
  };
  BoardTally tally;
  CheckOptions options;
  // area_diff is called only with --diff, and it alone here reads the listing's current and new
  // bytes.
  options.keep_bytes = request.diff;
  const bool file_list = !rt.settings.all_files.empty();
  const BoardCheck board = check_board(
      rt, &view,
      [&](const AreaCheck& area) {
        // Has to come first: this area proves that others follow the held one, whose line must
        // also stand before this area's.
        write_held(true);
        // Read before this area can set stopped, so the area where a run stops is itself counted
        // as failed, and only those after it as not reached.
        const bool not_reached = stopped && !keep_going;
        count_in(tally, area, not_reached);
        // Areas beyond the stop still raise the code, since the check looks at them even though a
        // run would not get there.
        code = std::max(code, area_exit_code(area));
        std::string line = area_check_line(area, view, file_list);
        if (not_reached) line += "; a run without -k would not reach it";
        if (area.run_stops_here()) {
          // Without -k and with areas in the states Sorted, Fails and Reorder, the second line is
          // held here; the third call writes it with the ending for areas that follow, then its
          // own line with the note that a run would not reach it. A second area that stops a run
          // is not held.
          if (!keep_going && !stopped) {
            stop_line = line;
            stopped = true;
            return;
          }
          if (keep_going) line += "; a run with -k leaves it as it is and goes on";
        } else if (request.diff && !needs_no_run(area)) {
          // Written ahead of the quiet test and to its own stream, so --quiet takes nothing from
          // the diff. An area where a run stops took the branch above and has none.
          diff_out.write(area_diff(area, view));
        }
        // Only the Sorted state is silent with --quiet; an LF-only area is listed even when it
        // leaves the exit code at kExitCheckSorted.
        if (request.quiet && needs_no_run(area)) return;
        lines.write(line + "\n");
        if (request.verbose) {
          for (const std::string& detail : area_detail_lines(area))
            lines.write(detail + "\n");
        }
      },
      options);
  // Writes the line still held when the last area is the one that stops a run; without this call
  // that area would be missing from the report.
  write_held(false);
  if (board.state != BoardCheck::State::Read) {
    // Set outright, whatever the areas gave before. The board's own line takes the place of the
    // total, and --quiet does not hide it.
    code = kExitTrouble;
    lines.write(board_check_line(board, view) + "\n");
  } else if (!request.quiet && tally.areas() > 1) {
    // A board of more than one area ends with its total: the morning report.
    lines.write(std::string(kControlFilePath) + ": " + tally_text(tally, TallyWords::Check) + "\n");
  }
  return code;
}

}  // namespace kestrune
