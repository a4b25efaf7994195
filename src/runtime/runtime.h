// Runtime: everything one run holds: the platform, the channels, the console, the
// keyboard, the error trap, the address being performed, the operator's settings and
// where warnings go. No state lives elsewhere, so a test can make many independent
// runs in one process.
#pragma once

#include <string_view>

#include "console/console.h"
#include "errors/run_error.h"
#include "files/channel_table.h"
#include "platform/archive_reader.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/stop_request.h"
#include "runtime/error_trap.h"
#include "runtime/run_settings.h"
#include "runtime/warnings.h"

namespace kestrune {

struct Runtime {
  // Without a place for warnings they are dropped.
  Runtime(Platform& p, Console& c, Keyboard& k, const RunSettings& s = {}, Warnings* w = nullptr)
      : platform(p),
        console(c),
        keyboard(k),
        channels(p),
        prompt_allowed(p.is_console(StandardStream::Input) && p.is_console(StandardStream::Output)),
        settings(s),
        warnings(w) {
    channels.set_lf_ends_lines(settings.lf_ends_lines);
  }

  // The operation about to be performed: a failure from here on is reported at its
  // address.
  void performing(Address a) { address = a; }

  void warn(std::string_view line) {
    if (warnings != nullptr) warnings->warn(line);
  }
  // As warn, for a step that goes on whatever becomes of the line: a warning that
  // cannot be given is dropped.
  void warn_or_drop(std::string_view line) noexcept {
    try {
      warn(line);
    } catch (...) {
      // The warning is dropped.
    }
  }

  Platform& platform;
  Console& console;
  Keyboard& keyboard;
  ChannelTable channels;
  ErrorTrap trap;
  Address address = Address::None;
  bool prompt_allowed;  // standard input and output were both the console at start
  const RunSettings settings;
  Warnings* warnings;
  // Where a request to stop comes from; none without one (runtime/stop_points.h).
  const StopRequest* stop = nullptr;
  // Where the descriptions inside uploaded archives are read; none finds none.
  ArchiveReader* archives = nullptr;
};

}  // namespace kestrune
