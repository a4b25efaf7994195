// What --check prints: one line per area saying what a run would do there (with
// --verbose, where its listing first stands out of order), with --diff the changes
// themselves as a unified diff, and the exit status that sums them up.
#pragma once

#include <string>
#include <vector>

#include "app/operator_view.h"
#include "listing/board_check.h"
#include "platform/output_stream.h"

namespace kestrune {

struct Runtime;

// "c:\bbs\games\: would reorder 5 entries", with the host path where it helps; with
// `file_list` (--all-files), how many entries the file list takes.
std::string area_check_line(const AreaCheck& area, OperatorView& view, bool file_list = false);
// With --verbose, after the area's line: where its listing first stands out of order,
// as `sort -c` says it ("c:\bbs\games\files.bbs:5: ZETA.ZIP before ALPHA.ZIP").
std::vector<std::string> area_detail_lines(const AreaCheck& area);
// With --diff: what a run would change in the area's listing, as a unified diff from
// the listing as it stands (nothing, for an area with only its backup) to what a run
// writes; empty where a run changes nothing or ends with a report. A line of its own
// names the area first; the files are named as git names them, a/ and b/ before the
// listing's host path below its drive's folder, so that patch -p1 in drive C's folder
// applies every area of drive C; below another drive's folder, after "D:/".
std::string area_diff(const AreaCheck& area, OperatorView& view);
// The listing's host path below its drive's folder, as the diff names it ("D:/..." on
// a drive other than C).
std::string diff_file_name(const std::string& listing_path, OperatorView& view);
// The line for a control file that could not be read, or a board a run holds.
std::string board_check_line(const BoardCheck& board, OperatorView& view);

// Whether a run would leave the area exactly as it is.
inline bool needs_no_run(const AreaCheck& area) {
  return area.state == AreaCheck::State::Sorted;
}

// What the area adds to the exit code: kExitCheckSorted when a run leaves it as it is,
// kExitCheckWork when a run changes its listing, kExitTrouble when a run ends with a
// report there or never reaches it.
int area_exit_code(const AreaCheck& area);

struct CheckRequest {
  bool quiet = false;    // lines only for the areas not sorted
  bool verbose = false;  // where each listing first stands out of order
  bool diff = false;     // the changes as a unified diff on `diff_out`
};

// Checks the board and writes a line per area to `lines` (with `quiet`, only for the
// areas not sorted), and with `diff` each area's changes to `diff_out`; the exit code:
// the highest of the areas', or kExitTrouble when the control file cannot be read or
// a run holds the board.
int check_and_report(Runtime& rt, OperatorView& view, const CheckRequest& request,
                     OutputStream& lines, OutputStream& diff_out);

}  // namespace kestrune
