// The command line: no argument runs as always; an option asks for the usage or the
// version, or changes how the run reads its files and how it ends. Anything else is
// refused before anything is touched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/run_settings.h"

namespace kestrune {

inline constexpr int kExitAfterReport = 1;  // with --exit-status, a run that reported
inline constexpr int kExitMisuse = 2;       // an argument the program does not know

struct CommandLine {
  enum class Action : std::uint8_t { Run, ShowHelp, ShowVersion, Misuse };
  Action action = Action::Run;
  RunSettings settings;
  bool exit_status = false;  // a run that ends with a report exits with kExitAfterReport
  std::string refused;       // Misuse: the first argument that is not known
};

// The arguments after the program name. An unknown argument makes it Misuse, whatever
// else is there; then --help comes before --version, and both before a run.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The exit code of a run that went as the outcome says.
int exit_code(const CommandLine& line, RunOutcome outcome);

// The usage, for --help on standard output.
std::string usage_text();
// For a refused command line, on standard error: the argument, then the usage.
std::string misuse_text(const CommandLine& line);
// "kestrune <version>" and a line end.
std::string version_text();

}  // namespace kestrune
