// The end of the run: normally, and after an ErrorReport.
#pragma once

#include <optional>

#include "errors/run_error.h"

namespace kestrune {

struct Runtime;

// Closes every channel still open and puts what the run wrote on stable storage (a
// failure there is reported at `closing`), blanks the last row and shows the cursor
// again; the key prompt follows a failure reported there, or, with `areas_failed`, the
// reports of areas the run went on after. Returns the first failure reported there.
std::optional<RunError> end_run(Runtime& rt, Address closing, bool areas_failed = false);
// Shows the ErrorReport of an area's failure that the run goes on after; the key
// prompt waits for the end of the run.
void show_report_and_go_on(Runtime& rt, const RunError& error);
// Shows the ErrorReport, closes every channel, shows the key prompt when the run
// is on the console, and ends as end_run does.
void end_after_report(Runtime& rt, const RunError& error, Address closing);

}  // namespace kestrune
