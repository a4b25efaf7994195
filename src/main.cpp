// kestrune: sorts the file listings of a bulletin board's file areas.
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/area_operands.h"
#include "app/audit_report.h"
#include "app/check_report.h"
#include "app/command_line.h"
#include "app/operator_view.h"
#include "console/console.h"
#include "console/screen_console.h"
#include "console/stream_console.h"
#include "console/terminal_renderer.h"
#include "errors/error_report.h"
#include "host/archive_descriptions.h"
#include "host/drive_map.h"
#include "host/host_platform.h"
#include "listing/run_driver.h"
#include "posix/stop_signals.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"
#include "runtime/warnings.h"
#include "terminal/standard_streams.h"
#include "terminal/terminal_guard.h"
#include "terminal/terminal_keyboard.h"
#include "terminal/terminal_locale.h"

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

// The reader of the descriptions in uploads, which says among the warnings when it
// cannot read any.
std::unique_ptr<kestrune::ArchiveReader> archive_reader(const kestrune::SystemCalls& system,
                                                        kestrune::Warnings& warnings) {
  return kestrune::make_archive_reader(
      system, {}, [&warnings](const std::string& line) { warnings.warn(line); });
}

// --check and --audit: a line per area on standard output; with --diff the diff
// there and the lines on standard error.
int check_on_host(const CommandLine& line, const kestrune::SystemCalls& system,
                  kestrune::HostPlatform& platform, kestrune::OperatorView& view,
                  kestrune::Warnings& warnings, kestrune::OutputStream& standard_output,
                  kestrune::OutputStream& standard_error) {
  using namespace kestrune;
  NoScreen no_screen;
  StreamConsole console(no_screen);
  TerminalKeyboard keyboard(kStandardInput, system);
  Runtime rt(platform, console, keyboard, line.settings, &warnings);
  const std::unique_ptr<ArchiveReader> archives = archive_reader(system, warnings);
  rt.archives = archives.get();
  if (line.action == CommandLine::Action::Audit) {
    return audit_and_report(rt, view, line.quiet, line.verbose, standard_output);
  }
  const CheckRequest request{.quiet = line.quiet, .verbose = line.verbose, .diff = line.diff};
  return check_and_report(rt, view, request, line.diff ? standard_error : standard_output,
                          standard_output);
}

// The exit code of a check or a run that could not start.
int exit_code_without_start(const CommandLine& line) {
  return line.action == CommandLine::Action::Check || line.action == CommandLine::Action::Audit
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
int show(const CommandLine& line, const kestrune::SystemCalls& system, std::string_view text) {
  using namespace kestrune;
  ignore_closed_pipes(system);
  DescriptorStream standard_output(kStandardOutput, system);
  standard_output.write(text);
  DescriptorStream standard_error(kStandardError, system);
  StandardErrorWarnings warnings(standard_error, false, standard_error_is_journal(system));
  return after_output(line, 0, standard_output, warnings);
}

int run_on_host(CommandLine line, const kestrune::SystemCalls& system) {
  using namespace kestrune;
  protect_standard_streams(system);
  const bool checking =
      line.action == CommandLine::Action::Check || line.action == CommandLine::Action::Audit;
  // A run stops when asked to, at its next safe point; a check just ends.
  std::optional<StopSignals> stop_signals;
  if (!checking) stop_signals.emplace(system);
  HostPlatform platform(drive_settings(drives_given(line), system), system);
  DescriptorStream standard_output(kStandardOutput, system);
  DescriptorStream standard_error(kStandardError, system);
  if (const auto failure = startup_failure(platform)) {
    standard_output.write(*failure);
    StandardErrorWarnings warnings(standard_error, false, standard_error_is_journal(system));
    return after_output(line, exit_code_without_start(line), standard_output, warnings);
  }
  const bool redirected = !platform.is_console(StandardStream::Output);
  StandardErrorWarnings warnings(standard_error, !redirected && !checking,
                                 standard_error_is_journal(system));
  OperatorView view(platform, platform, warnings, line.verbose);
  // Areas named on the command line: one that names no area touches nothing.
  if (!line.areas.empty()) {
    NamedAreas named = areas_named(platform, platform, line.settings.lf_ends_lines, line.areas);
    if (!named.problem.empty()) {
      line.problem = std::move(named.problem);
      standard_error.write(misuse_text(line));
      return kExitMisuse;
    }
    line.settings.only_areas = std::move(named.items);
  }
  if (!checking) view.announce_start();  // first, so that a log reads as a history
  view.inspect_control_file(line.settings.lf_ends_lines);
  if (checking) {
    const int code =
        check_on_host(line, system, platform, view, warnings, standard_output, standard_error);
    return after_output(line, code, standard_output, warnings);
  }

  // A fatal signal shows the terminal's cursor again, which the run hides.
  if (!redirected) guard_cursor(kStandardOutput, system);
  StreamConsole stream(standard_output,
                       line.quiet ? StreamText::ReportOnly : StreamText::ScreenAndReport);
  TerminalRenderer terminal(standard_output, !redirected && terminal_speaks_utf8(system));
  ScreenConsole screen(terminal);
  Console& console = redirected ? static_cast<Console&>(stream) : screen;
  const StopSignals& stop = *stop_signals;
  TerminalKeyboard keyboard(kStandardInput, system, &stop);
  Runtime rt(platform, console, keyboard, line.settings, &warnings);
  rt.stop = &stop;
  const std::unique_ptr<ArchiveReader> archives = archive_reader(system, warnings);
  rt.archives = archives.get();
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
  // The one place that chooses the system the program runs on.
  const SystemCalls& system = posix_system_calls();
  switch (line.action) {
    case CommandLine::Action::ShowHelp:
      return show(line, system, usage_text());
    case CommandLine::Action::ShowVersion:
      return show(line, system, version_text(archive_support(system)));
    case CommandLine::Action::Misuse:
      DescriptorStream(kStandardError, system).write(misuse_text(line));
      return kExitMisuse;
    case CommandLine::Action::Run:
    case CommandLine::Action::Check:
    case CommandLine::Action::Audit:
      break;
  }
  try {
    return run_on_host(line, system);
  } catch (const std::bad_alloc&) {
    DescriptorStream(kStandardOutput, system)
        .write(startup_failure_bytes(err::kStartupOutOfMemory));
    return exit_code_without_start(line);
  }
}
