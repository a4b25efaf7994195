#include "textio/end_of_run.h"

#include <optional>

#include "textio/error_report.h"
#include "textio/runtime.h"

namespace kestrune {

namespace {

void show_report(Runtime& rt, const RunError& error) {
  rt.console.direct_output(error_report_bytes(error));
}

// Closes every open channel, from the highest number down. A failure frees its
// channel all the same, is reported with its own report, and closing goes on.
void close_all(Runtime& rt, Site site, std::optional<RunError>& reported) {
  const auto numbers = rt.channels.open_numbers();
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    try {
      rt.now(site);
      close_channel(rt, *it);
    } catch (const RunError& failure) {
      rt.channels.remove(*it);
      const RunError located{failure.code, site};
      show_report(rt, located);
      if (!reported) reported = located;
    }
  }
}

void finish(Runtime& rt, const std::optional<RunError>& reported) {
  if (reported && is_numbered(reported->code) && rt.prompt_allowed) {
    rt.console.direct_output("\r\nHit any key to return to system");
    rt.keyboard.discard_and_wait_for_key();
    rt.console.direct_output("\r\n");
  }
  rt.console.finish();
}

}  // namespace

void end_run(Runtime& rt) {
  rt.trap.begin_ending(true);
  std::optional<RunError> reported;
  close_all(rt, Site::EndRunClose, reported);
  finish(rt, reported);
}

void end_after_report(Runtime& rt, const RunError& error) {
  rt.trap.begin_ending(false);
  show_report(rt, error);
  std::optional<RunError> reported = error;
  close_all(rt, Site::ReportEndingClose, reported);
  finish(rt, reported);
}

}  // namespace kestrune
