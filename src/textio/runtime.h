// Runtime: everything one run holds: the platform, the channels, the selected
// output, the console, the keyboard and the error trap. No state lives elsewhere,
// so a test can make many independent runs in one process.
#pragma once

#include "textio/channel_table.h"
#include "textio/console.h"
#include "textio/error_site.h"
#include "textio/error_trap.h"
#include "textio/keyboard.h"
#include "textio/platform.h"

namespace kestrune {

struct Runtime {
  Runtime(Platform& p, Console& c, Keyboard& k)
      : platform(p),
        console(c),
        keyboard(k),
        prompt_allowed(p.is_console(StandardStream::Input) &&
                       p.is_console(StandardStream::Output)) {}

  // Records the operation about to be performed, for the ErrorLocation of a failure.
  void now(Site s) { site = s; }

  Platform& platform;
  Console& console;
  Keyboard& keyboard;
  ChannelTable channels;
  int selected = 0;  // the channel write_text writes to; 0 for the console
  ErrorTrap trap;
  Site site = Site::None;
  bool prompt_allowed;  // standard input and output were both the console at start
};

}  // namespace kestrune
