// What --check prints: one line per area on standard output, saying what a run
// would do there, and the exit status that sums them up.
#pragma once

#include <string>

#include "app/operator_view.h"
#include "listing/board_check.h"
#include "platform/output_stream.h"

namespace kestrune {

struct Runtime;

// "c:\bbs\games\: would reorder 5 entries", with the host path where it helps.
std::string area_check_line(const AreaCheck& area, OperatorView& view);
// The line for a control file that could not be read, or a board a run holds.
std::string board_check_line(const BoardCheck& board, OperatorView& view);

// Whether a run would leave the area exactly as it is.
inline bool needs_no_run(const AreaCheck& area) {
  return area.state == AreaCheck::State::Sorted;
}

// What the area adds to the exit code: kExitCheckSorted when a run leaves it as it is,
// kExitCheckWork when a run changes its listing, kExitTrouble when a run ends with a
// report there.
int area_exit_code(const AreaCheck& area);

// Checks the board and writes a line per area to `out` (with `quiet`, only for the
// areas not sorted); the exit code: the highest of the areas', or kExitTrouble when
// the control file cannot be read or a run holds the board.
int check_and_report(Runtime& rt, OperatorView& view, bool quiet, OutputStream& out);

}  // namespace kestrune
