// The command line, in the GNU conventions: no argument runs as always; an option asks
// for the help or the version, for a check that changes nothing, or changes how the
// run finds the board, reads its files, speaks and ends. Anything else is refused with
// a short hint before anything is touched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_settings.h"

namespace kestrune {

inline constexpr int kExitAfterReport = 1;  // with --exit-status, a run that reported
inline constexpr int kExitMisuse = 2;       // a command line the program does not take
// --check's codes, as diff and cmp have them, rise with what is to be done.
inline constexpr int kExitCheckSorted = 0;  // a run would change nothing anywhere
inline constexpr int kExitCheckWork = 1;    // a run would change a listing and fail nowhere
// --check: a run would end with a report somewhere, or the check cannot tell; --help,
// --version or --check: standard output did not take their text.
inline constexpr int kExitTrouble = 2;
// With --exit-status, a run that sorted the board as always, but whose standard output
// did not take its screen text: apart from 1, which says the board needs attention.
inline constexpr int kExitOutputLost = 3;

// A drive letter mapped to a host folder on the command line.
struct DriveOption {
  char letter;  // 'A' to 'Z'
  std::string folder;
};

struct CommandLine {
  enum class Action : std::uint8_t { Run, Check, Audit, ShowHelp, ShowVersion, Misuse };
  Action action = Action::Run;
  RunSettings settings;
  bool exit_status = false;  // a run that ends with a report exits with kExitAfterReport
  bool quiet = false;        // redirected standard output gets the report only
  bool verbose = false;      // a line per area, and a summary, on standard error
  bool diff = false;         // Check: the changes a run would make, as a unified diff
  // The areas named as operands (a prefix as the control file holds it, or a host
  // folder); none: every area of the control file.
  std::vector<std::string> areas;
  std::vector<DriveOption> drives;  // in the order given: of two for one letter, the later wins
  std::string problem;              // Misuse: what is wrong, e.g. "unrecognized option '--x'"
};

// The arguments after the program name. Any fault makes it Misuse, whatever else is
// there (the first fault is the one named); then --help comes before --version, and
// both before an audit, a check (--diff implies --check) or a run. Operands are the
// areas to handle; whether each names one is known only from the control file.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The exit code of a run that went as the outcome says.
int exit_code(const CommandLine& line, RunOutcome outcome);
// The exit code of a command whose standard output did not take every byte, from the
// one it has otherwise. A report keeps its code: it says more.
int exit_code_with_lost_output(const CommandLine& line, int exit_code);
// For standard error, once, when writes to standard output failed for `reason`.
std::string write_error_line(std::string_view reason);

// For --help, on standard output: the usage, the options, where to report problems.
std::string usage_text();
// For a refused command line, on standard error: the problem and where help is.
std::string misuse_text(const CommandLine& line);
// For --version: the name and version, what the build reads archives with (`archives`),
// the copyright and the licence.
std::string version_text(std::string_view archives);

}  // namespace kestrune
