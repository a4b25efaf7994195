// kestrune: sorts the file listings of a bulletin board's file areas.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_report.h"
#include "app/command_line.h"
#include "app/operator_view.h"
#include "console/console.h"
#include "console/screen_console.h"
#include "console/stream_console.h"
#include "console/terminal_renderer.h"
#include "errors/error_report.h"
#include "host/drive_map.h"
#include "host/host_platform.h"
#include "host/standard_streams.h"
#include "host/stop_signals.h"
#include "host/terminal_guard.h"
#include "host/terminal_keyboard.h"
#include "host/terminal_locale.h"
#include "listing/run_driver.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"
#include "runtime/warnings.h"

namespace {

using kestrune::CommandLine;

// The drives named on the command line, in their order.
std::vector<kestrune::DriveFolder> drives_given(const CommandLine& line) {
  std::vector<kestrune::DriveFolder> drives;
  for (const kestrune::DriveOption& d : line.drives)
    drives.push_back({d.letter, d.folder, kestrune::DriveSource::CommandLine});
  return drives;
}

// Where the screen of a check goes: a check draws none.
class NoScreen final : public kestrune::OutputStream {
 public:
  void write(std::string_view) override {}
};

// --check: a line per area on standard output.
int check_on_host(const CommandLine& line, kestrune::HostPlatform& platform,
                  kestrune::OperatorView& view, kestrune::Warnings& warnings,
                  kestrune::OutputStream& standard_output) {
  using namespace kestrune;
  NoScreen no_screen;
  StreamConsole console(no_screen);
  TerminalKeyboard keyboard(kStandardInput);
  Runtime rt(platform, console, keyboard, line.settings, &warnings);
  return check_and_report(rt, view, line.quiet, standard_output);
}

// The exit code of a check or a run that could not start.
int exit_code_without_start(const CommandLine& line) {
  return line.action == CommandLine::Action::Check
             ? kestrune::kExitTrouble
             : exit_code(line, kestrune::RunOutcome::EndedWithReport);
}

// Says once on standard error that standard output did not take every byte written
// to it; the exit code then. The run has gone on all the same.
int after_output(const CommandLine& line, int code,
                 const kestrune::DescriptorStream& standard_output, kestrune::Warnings& warnings) {
  const std::string failure = standard_output.failure();
  if (failure.empty()) return code;
  warnings.note(kestrune::Priority::Error, kestrune::write_error_line(failure));
  return kestrune::exit_code_with_lost_output(line, code);
}

// --help, --version: the text on standard output.
int show(const CommandLine& line, std::string_view text) {
  using namespace kestrune;
  ignore_closed_pipes();
  DescriptorStream standard_output(kStandardOutput);
  standard_output.write(text);
  DescriptorStream standard_error(kStandardError);
  StandardErrorWarnings warnings(standard_error, false, standard_error_is_journal());
  return after_output(line, 0, standard_output, warnings);
}

int run_on_host(const CommandLine& line) {
  using namespace kestrune;
  protect_standard_streams();
  const bool checking = line.action == CommandLine::Action::Check;
  // A run stops when asked to, at its next safe point; a check just ends.
  std::optional<StopSignals> stop_signals;
  if (!checking) stop_signals.emplace();
  HostPlatform platform(drive_settings(drives_given(line), posix_system_calls()));
  if (checking) platform.leave_leftovers();
  DescriptorStream standard_output(kStandardOutput);
  DescriptorStream standard_error(kStandardError);
  if (const auto failure = startup_failure(platform)) {
    standard_output.write(*failure);
    StandardErrorWarnings warnings(standard_error, false, standard_error_is_journal());
    return after_output(line, exit_code_without_start(line), standard_output, warnings);
  }
  const bool redirected = !platform.is_console(StandardStream::Output);
  StandardErrorWarnings warnings(standard_error, !redirected && !checking,
                                 standard_error_is_journal());
  OperatorView view(platform, platform, warnings, line.verbose);
  view.inspect_control_file(line.settings.lf_ends_lines);
  if (checking) {
    const int code = check_on_host(line, platform, view, warnings, standard_output);
    return after_output(line, code, standard_output, warnings);
  }

  // A fatal signal shows the terminal's cursor again, which the run hides.
  if (!redirected) guard_cursor(kStandardOutput);
  StreamConsole stream(standard_output,
                       line.quiet ? StreamText::ReportOnly : StreamText::ScreenAndReport);
  TerminalRenderer terminal(standard_output, !redirected && terminal_speaks_utf8());
  ScreenConsole screen(terminal);
  Console& console = redirected ? static_cast<Console&>(stream) : screen;
  TerminalKeyboard keyboard(kStandardInput);
  Runtime rt(platform, console, keyboard, line.settings, &warnings);
  const StopSignals& stop = *stop_signals;
  rt.stop = &stop;
  const RunOutcome outcome = run(rt, &view);
  view.summarize(outcome == RunOutcome::EndedWithReport);
  if (outcome != RunOutcome::Stopped && stop.signal_number() != 0) {
    StopPlace place;
    place.run_had_ended = true;
    place.ended_with_report = outcome == RunOutcome::EndedWithReport;
    warnings.warn(stopped_line(stop.signal_name(), place));
  }
  warnings.write_held();
  const int code = after_output(line, exit_code(line, outcome), standard_output, warnings);
  stop.end_as_stopped();  // a stopped process ends as the signal would have ended it
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parse_command_line(arguments);
  switch (line.action) {
    case CommandLine::Action::ShowHelp:
      return show(line, usage_text());
    case CommandLine::Action::ShowVersion:
      return show(line, version_text());
    case CommandLine::Action::Misuse:
      DescriptorStream(kStandardError).write(misuse_text(line));
      return kExitMisuse;
    case CommandLine::Action::Run:
    case CommandLine::Action::Check:
      break;
  }
  try {
    return run_on_host(line);
  } catch (const std::bad_alloc&) {
    DescriptorStream(kStandardOutput).write(startup_failure_bytes(err::kStartupOutOfMemory));
    return exit_code_without_start(line);
  }
}
