// The host's system calls, each one told to a hook by its name before it is made: for
// tests that count the calls of a run or cut the run off at one of them.
#pragma once

#include <string_view>

#include "host/system_calls.h"

namespace kestrune::test {

using SystemCallHook = void (*)(std::string_view call);

// Every call of the table passes the hook, then is made for real. One hook at a time.
SystemCalls hooked_system_calls(SystemCallHook hook);

}  // namespace kestrune::test
