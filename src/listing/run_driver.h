// The run driver: the whole run, from installing the error trap to its end.
#pragma once

#include "runtime/run_settings.h"

namespace kestrune {

struct Runtime;

// Performs the run.
RunOutcome run(Runtime& rt);

}  // namespace kestrune
