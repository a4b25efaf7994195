// kestrune: sorts the file listings of a bulletin board's file areas.
#include <new>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "console/console.h"
#include "console/screen_console.h"
#include "console/stream_console.h"
#include "console/terminal_renderer.h"
#include "errors/error_report.h"
#include "host/host_platform.h"
#include "host/standard_streams.h"
#include "host/terminal_guard.h"
#include "host/terminal_keyboard.h"
#include "host/terminal_locale.h"
#include "listing/run_driver.h"
#include "runtime/runtime.h"
#include "runtime/warnings.h"

namespace {

kestrune::RunOutcome run_on_host(const kestrune::RunSettings& settings) {
  using namespace kestrune;
  protect_standard_streams();
  HostPlatform platform = HostPlatform::from_environment();
  if (const auto failure = startup_failure(platform)) {
    DescriptorStream(kStandardOutput).write(*failure);
    return RunOutcome::EndedWithReport;
  }
  const bool redirected = !platform.is_console(StandardStream::Output);
  DescriptorStream standard_output(kStandardOutput);
  DescriptorStream standard_error(kStandardError);
  // A fatal signal shows the terminal's cursor again, which the run hides.
  if (!redirected) guard_cursor(kStandardOutput);
  StreamConsole stream(standard_output);
  TerminalRenderer terminal(standard_output, !redirected && terminal_speaks_utf8());
  ScreenConsole screen(terminal);
  Console& console = redirected ? static_cast<Console&>(stream) : screen;
  TerminalKeyboard keyboard(kStandardInput);
  StandardErrorWarnings warnings(standard_error, !redirected);
  Runtime rt(platform, console, keyboard, settings, &warnings);
  const RunOutcome outcome = run(rt);
  warnings.write_held();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parse_command_line(arguments);
  switch (line.action) {
    case CommandLine::Action::ShowHelp:
      DescriptorStream(kStandardOutput).write(usage_text());
      return 0;
    case CommandLine::Action::ShowVersion:
      DescriptorStream(kStandardOutput).write(version_text());
      return 0;
    case CommandLine::Action::Misuse:
      DescriptorStream(kStandardError).write(misuse_text(line));
      return kExitMisuse;
    case CommandLine::Action::Run:
      break;
  }
  try {
    return exit_code(line, run_on_host(line.settings));
  } catch (const std::bad_alloc&) {
    DescriptorStream(kStandardOutput).write(startup_failure_bytes(err::kStartupOutOfMemory));
    return exit_code(line, RunOutcome::EndedWithReport);
  }
}
