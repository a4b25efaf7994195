// Puts the terminal back (cursor shown, keyboard settings restored) when the
// process is ended by a signal while the run has them changed.
#pragma once

#include "posix/system_calls.h"

struct termios;

namespace kestrune {

// From now on a fatal signal shows the cursor again on this terminal.
void guard_cursor(int fd, const SystemCalls& calls);
// While guarded, a fatal signal restores these keyboard settings.
void guard_keyboard_mode(int fd, const termios& saved, const SystemCalls& calls);
void release_keyboard_mode();

}  // namespace kestrune
