#include "runtime/end_of_run.h"

#include <optional>

#include "errors/error_report.h"
#include "errors/failure_table.h"
#include "files/opening_and_closing.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

void show_report(Runtime& rt, const RunError& error) {
  rt.console.direct_output(error_report_bytes(error));
}

// Closes every open channel, from the highest number down, then flushes what the run
// changed to stable storage. A failure frees its channel all the same, is reported
// with its own report, and closing goes on.
void close_all(Runtime& rt, Address closing, std::optional<RunError>& reported) {
  const auto numbers = rt.channels.open_numbers();
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    try {
      close_channel(rt.channels, *it);
    } catch (const RunError& failure) {
      rt.channels.remove(*it);
      const RunError located{failure.code, closing};
      show_report(rt, located);
      if (!reported) reported = located;
    }
  }
  // Everything the run wrote and renamed is on stable storage before it exits.
  const PlatformStatus flushed = rt.platform.flush_changes();
  if (!flushed.ok()) {
    const RunError located{run_error_for(FileOperation::Transfer, flushed), closing};
    show_report(rt, located);
    if (!reported) reported = located;
  }
}

void finish(Runtime& rt, const std::optional<RunError>& reported, bool areas_failed = false) {
  const bool prompt = areas_failed || (reported && is_numbered(reported->code));
  if (prompt && rt.prompt_allowed) {
    rt.console.direct_output("\r\nHit any key to return to system");
    rt.keyboard.discard_and_wait_for_key();
    rt.console.direct_output("\r\n");
  }
  rt.console.finish();
}

}  // namespace

std::optional<RunError> end_run(Runtime& rt, Address closing, bool areas_failed) {
  rt.trap.begin_ending(true);
  std::optional<RunError> reported;
  close_all(rt, closing, reported);
  finish(rt, reported, areas_failed);
  return reported;
}

void show_report_and_go_on(Runtime& rt, const RunError& error) {
  show_report(rt, error);
}

void end_after_report(Runtime& rt, const RunError& error, Address closing) {
  rt.trap.begin_ending(false);
  show_report(rt, error);
  std::optional<RunError> reported = error;
  close_all(rt, closing, reported);
  finish(rt, reported);
}

}  // namespace kestrune
