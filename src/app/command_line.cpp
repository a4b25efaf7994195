#include "app/command_line.h"

namespace kestrune {

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kExitStatusOption = "--exit-status";

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (const std::string_view argument : arguments) {
    if (argument == kHelpOption) {
      help = true;
    } else if (argument == kVersionOption) {
      version = true;
    } else if (argument == kExitStatusOption) {
      line.exit_status = true;
    } else if (argument == kLfEndsLinesOption) {
      line.settings.lf_ends_lines = true;
    } else {
      CommandLine refused;
      refused.action = CommandLine::Action::Misuse;
      refused.refused = argument;
      return refused;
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

std::string usage_text() {
  return R"(Usage: kestrune [--exit-status] [--lf-ends-lines]
       kestrune --help | --version

Sorts the file listings of a bulletin board's file areas. For every area prefix
in the control file c:\opus\kestrune.ctl (the file opus/kestrune.ctl in the
folder of drive C), the area's files.bbs is kept as files.bak and written anew:
header lines first, then the entries sorted by file name.

Environment:
  KESTRUNE_DRIVE_C=/srv/bbs  drive C is the folder /srv/bbs (likewise A to Z);
                             without it, drive C is the working directory

Options:
  --exit-status    exit with status 1 when the run ends with an error report
                   (without it the status is 0 after a report too)
  --lf-ends-lines  a lone LF also ends a line when listings and the control file
                   are read (new listings still end their lines with CR LF)
  --help           show this text
  --version        show the version

With any other argument nothing is touched: this text goes to standard error and
the exit status is 2.

Documentation: man kestrune, and share/doc/kestrune under the installation prefix
(/usr/share/doc/kestrune from the Debian package): README, docs, examples.
)";
}

std::string misuse_text(const CommandLine& line) {
  return "kestrune: unknown argument '" + line.refused + "'\n\n" + usage_text();
}

std::string version_text() {
  return "kestrune " KESTRUNE_VERSION "\n";
}

}  // namespace kestrune
