// The command line, in the GNU conventions: no argument runs as always; an option asks
// for the help or the version, or changes how the run reads its files and how it ends.
// Anything else is refused with a short hint before anything is touched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/run_settings.h"

namespace kestrune {

inline constexpr int kExitAfterReport = 1;  // with --exit-status, a run that reported
inline constexpr int kExitMisuse = 2;       // a command line the program does not take

struct CommandLine {
  enum class Action : std::uint8_t { Run, ShowHelp, ShowVersion, Misuse };
  Action action = Action::Run;
  RunSettings settings;
  bool exit_status = false;  // a run that ends with a report exits with kExitAfterReport
  std::string problem;       // Misuse: what is wrong, e.g. "unrecognized option '--x'"
};

// The arguments after the program name. Any fault makes it Misuse, whatever else is
// there (the first fault is the one named); then --help comes before --version, and
// both before a run.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The exit code of a run that went as the outcome says.
int exit_code(const CommandLine& line, RunOutcome outcome);

// For --help, on standard output: the usage, the options, where to report problems.
std::string usage_text();
// For a refused command line, on standard error: the problem and where help is.
std::string misuse_text(const CommandLine& line);
// For --version: the name and version, the copyright and the licence.
std::string version_text();

}  // namespace kestrune
