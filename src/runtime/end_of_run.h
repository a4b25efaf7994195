// The end of the run: normally, and after an ErrorReport.
#pragma once

#include <optional>

#include "errors/run_error.h"

namespace kestrune {

struct Runtime;

// Closes every channel still open and puts what the run wrote on stable storage (a
// failure there is reported at `closing`), blanks the last row and shows the cursor
// again. Returns the first failure reported there, if any.
std::optional<RunError> end_run(Runtime& rt, Address closing);
// Shows the ErrorReport, closes every channel, shows the key prompt when the run
// is on the console, and ends as end_run does.
void end_after_report(Runtime& rt, const RunError& error, Address closing);

}  // namespace kestrune
