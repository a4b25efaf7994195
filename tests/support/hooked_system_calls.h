// The host's system calls, each one told to a hook by its name before it is made: for
// tests that count the calls of a run, cut the run off at one of them, or make it fail.
#pragma once

#include <string_view>

#include "posix/system_calls.h"

namespace kestrune::test {

using SystemCallHook = void (*)(std::string_view call);

// Every call of the table passes the hook, then is made for real. One hook at a time.
SystemCalls hooked_system_calls(SystemCallHook hook);

// The clock of file times a day ahead: no file or folder just written waits for the
// clock's tick, so that every run of a board makes the same calls. For a table's
// coarse_clock.
int clock_a_day_ahead(timespec* now, timespec* tick);

// An errno that the call fails with instead of being made, or 0 to make it.
using FailingHook = int (*)(std::string_view call);
// Every call of the table asks the hook whether it fails. One hook at a time.
SystemCalls failing_system_calls(FailingHook hook);

}  // namespace kestrune::test
