// The run driver: the whole run, from installing the error trap to its end.
#pragma once

#include "listing/run_observer.h"
#include "runtime/run_settings.h"

namespace kestrune {

struct Runtime;

// Performs the run; the observer, if any, is told what it does.
RunOutcome run(Runtime& rt, RunObserver* observer = nullptr);

}  // namespace kestrune
