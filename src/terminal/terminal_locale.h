// Whether the terminal shows UTF-8, by the locale the environment names.
#pragma once

#include "posix/system_calls.h"

namespace kestrune {

bool terminal_speaks_utf8(const SystemCalls& calls);

}  // namespace kestrune
