// Runtime: everything one run holds: the platform, the channels, the console, the
// keyboard, the error trap and the address being performed. No state lives
// elsewhere, so a test can make many independent runs in one process.
#pragma once

#include "console/console.h"
#include "errors/run_error.h"
#include "files/channel_table.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "runtime/error_trap.h"

namespace kestrune {

struct Runtime {
  Runtime(Platform& p, Console& c, Keyboard& k)
      : platform(p),
        console(c),
        keyboard(k),
        channels(p),
        prompt_allowed(p.is_console(StandardStream::Input) &&
                       p.is_console(StandardStream::Output)) {}

  // The operation about to be performed: a failure from here on is reported at its
  // address.
  void performing(Address a) { address = a; }

  Platform& platform;
  Console& console;
  Keyboard& keyboard;
  ChannelTable channels;
  ErrorTrap trap;
  Address address = Address::None;
  bool prompt_allowed;  // standard input and output were both the console at start
};

}  // namespace kestrune
