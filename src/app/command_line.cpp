#include "app/command_line.h"

#include <array>
#include <vector>

#include "app/option_parser.h"

namespace kestrune {

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kExitStatusOption = "--exit-status";

constexpr std::array kOptions = {
    OptionSpec{kExitStatusOption},
    OptionSpec{kLfEndsLinesOption},
    OptionSpec{kHelpOption},
    OptionSpec{kVersionOption},
};

CommandLine refused(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::Misuse;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  const ParsedArguments parsed = parse_arguments(kOptions, arguments);
  if (!parsed.problem.empty()) return refused(parsed.problem);
  // The program takes no operands: the board is found through the drive mapping.
  if (!parsed.operands.empty()) {
    std::string problem = "extra operand '";
    return refused(problem.append(parsed.operands.front()).append("'"));
  }
  CommandLine line;
  bool help = false;
  bool version = false;
  for (const GivenOption& option : parsed.options) {
    const std::string_view name = option.spec->long_name;
    if (name == kHelpOption) {
      help = true;
    } else if (name == kVersionOption) {
      version = true;
    } else if (name == kExitStatusOption) {
      line.exit_status = true;
    } else if (name == kLfEndsLinesOption) {
      line.settings.lf_ends_lines = true;
    }
  }
  if (help) {
    line.action = CommandLine::Action::ShowHelp;
  } else if (version) {
    line.action = CommandLine::Action::ShowVersion;
  }
  return line;
}

int exit_code(const CommandLine& line, RunOutcome outcome) {
  return line.exit_status && outcome == RunOutcome::EndedWithReport ? kExitAfterReport : 0;
}

// Every line fits in 79 columns, so that an 80-column terminal never wraps it.
std::string usage_text() {
  return R"(Usage: kestrune [OPTION]...
Sort the file listings of a bulletin board's file areas.

For every area prefix in the control file c:\opus\kestrune.ctl (the file
opus/kestrune.ctl in the folder of drive C), the area's files.bbs is kept as
files.bak and written anew: header lines first, then the entries sorted by
file name.

Options:
      --exit-status    exit with status 1 when the run ends with an error
                       report (without it the status is 0 after a report too)
      --lf-ends-lines  a lone LF also ends a line when listings and the control
                       file are read (new listings still end lines with CR LF)
      --help           display this help and exit
      --version        output version information and exit

Environment:
  KESTRUNE_DRIVE_C=/srv/bbs  drive C is the folder /srv/bbs (likewise A to Z);
                             without it, drive C is the working directory

Exit status: 0 after a run, also after one that ends with an error report (1
with --exit-status); 2 for a command line that is not taken, which touches
nothing.

Documentation: man kestrune, and share/doc/kestrune under the installation
prefix (/usr/share/doc/kestrune from the Debian package).
Report problems to: )" KESTRUNE_CONTACT_ADDRESS "\n";
}

std::string misuse_text(const CommandLine& line) {
  std::string text = "kestrune: ";
  return text.append(line.problem).append("\nTry 'kestrune --help' for more information.\n");
}

std::string version_text() {
  return "kestrune " KESTRUNE_VERSION R"(
Copyright (C) 2026 the kestrune developers
License MIT: the MIT License <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace kestrune
