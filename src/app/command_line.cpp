/*
 * Turns the arguments into a CommandLine and supplies the program's texts and exit codes.
 * parse_arguments splits the arguments by the kOptions table; parse_command_line then walks the
 * options in the order given and writes settings and drives into the result. Help, version, check
 * and audit are kept as flags until the end, because their precedence can be settled only when all
 * options are seen. The first problem found ends the parsing through refused, and misuse_text
 * words it for the user. The exit code functions work on the finished CommandLine.
 */
#include "app/command_line.h"

#include <array>
#include <optional>
#include <vector>

#include "app/option_parser.h"
#include "listing/file_list.h"

namespace kestrune {

namespace {

// The table and the branches of parse_command_line share these names, so the two cannot differ in
// spelling. usage_text spells the options out by itself and has to be kept in step by hand.
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kExitStatusOption = "--exit-status";
constexpr std::string_view kCheckOption = "--check";
constexpr std::string_view kDiffOption = "--diff";
constexpr std::string_view kAuditOption = "--audit";
constexpr std::string_view kQuietOption = "--quiet";
constexpr std::string_view kVerboseOption = "--verbose";
constexpr std::string_view kBoardOption = "--board";
constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kKeepGoingOption = "--keep-going";
constexpr std::string_view kAddUnlistedOption = "--add-unlisted";
constexpr std::string_view kPruneOption = "--prune";
constexpr std::string_view kAllFilesOption = "--all-files";
constexpr std::string_view kNewFilesOption = "--new-files";
// The most days --new-files takes: a century.
constexpr int kMostNewFilesDays = 36'500;

// After the long name come the short letter and whether the option takes a value; '\0' fills the
// letter's place where an option has a value but no short form. An option added here also needs a
// branch in parse_command_line or take_upkeep_option, and its lines in usage_text.
constexpr std::array kOptions = {
    OptionDefinition{kAuditOption},
    OptionDefinition{kCheckOption},
    OptionDefinition{kDiffOption},
    OptionDefinition{kBoardOption, 'C', true},
    OptionDefinition{kDriveOption, '\0', true},
    OptionDefinition{kExitStatusOption},
    OptionDefinition{kKeepGoingOption, 'k'},
    OptionDefinition{kLfEndsLinesOption},
    OptionDefinition{kQuietOption, 'q'},
    OptionDefinition{kVerboseOption, 'v'},
    OptionDefinition{kHelpOption, 'h'},
    OptionDefinition{kVersionOption, 'V'},
    OptionDefinition{kAddUnlistedOption},
    OptionDefinition{kPruneOption},
    OptionDefinition{kAllFilesOption, '\0', true},
    OptionDefinition{kNewFilesOption, '\0', true},
};

// Builds a fresh CommandLine, so the options taken before the problem are dropped and a refused
// line carries nothing but its action and the problem.
CommandLine refused(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::Misuse;
  line.problem = std::move(problem);
  return line;
}

// "invalid argument 'x' for '--drive'", as getopt's callers word it, and what to give.
std::string invalid_argument(std::string_view value, std::string_view option,
                             std::string_view wanted) {
  std::string problem = "invalid argument '";
  return problem.append(value).append("' for '").append(option).append("': ").append(wanted);
}

// Compares with the ASCII ranges instead of calling std::isalpha, so the answer does not depend on
// the locale and a negative char needs no cast.
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lets d=/srv/cdrom and D=/srv/cdrom name the same drive; a char outside a to z comes back as it
// is.
char upper_letter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The drive an option names, or the problem with its value.
std::string take_drive(const GivenOption& option, std::vector<DriveOption>& drives) {
  if (option.definition->long_name == kBoardOption) {
    // --board is short for drive C, so the whole value is the folder, and an empty one is refused.
    if (option.value.empty()) return invalid_argument(option.value, kBoardOption, "give a folder");
    drives.push_back({'C', std::string(option.value)});
    return {};
  }
  const std::string_view value = option.value;
  // The size is tested first, which makes reading the first two chars valid. It also refuses "D=",
  // a letter without a folder. For "D=/srv/cdrom" the letter is D and the folder, from index 2 on,
  // is /srv/cdrom.
  if (value.size() < 3 || !is_letter(value[0]) || value[1] != '=') {
    return invalid_argument(value, kDriveOption, "give LETTER=DIR, such as D=/srv/cdrom");
  }
  // Drives are appended in the order given and earlier ones for the same letter stay in the list.
  // The promise in usage_text that the later option wins depends on that order being kept.
  drives.push_back({upper_letter(value[0]), std::string(value.substr(2))});
  return {};
}

// An option of the listing upkeep into the settings: the problem with its value, or
// empty; nothing for an option that is no upkeep option.
std::optional<std::string> take_upkeep_option(const GivenOption& option, RunSettings& settings) {
  // The result has three meanings: no value for an option that is not one of these, an empty
  // string for one that was taken, and a text for one whose value is refused.
  const std::string_view name = option.definition->long_name;
  if (name == kAddUnlistedOption) {
    settings.add_unlisted = true;
  } else if (name == kPruneOption) {
    settings.prune = true;
  } else if (name == kAllFilesOption) {
    if (option.value.empty()) {
      return invalid_argument(option.value, name,
                              "give a file on the board, such as "
                              "c:\\bbs\\allfiles.txt");
    }
    // Refuses a name under which the written list would replace a file that the board itself lives
    // by. The test sees only the name given here, before any area is read.
    if (!may_be_file_list(option.value)) {
      return invalid_argument(option.value, name,
                              "the file list would replace a listing or the control file; "
                              "name another file");
    }
    settings.all_files = std::string(option.value);
  } else if (name == kNewFilesOption) {
    int days = 0;
    // Five digits are enough for 36500 and keep the sum below at 99999 or less, far within an int.
    // An empty value, a sign, a blank or a sixth digit makes the value invalid, while leading
    // zeros within five digits pass: "00030" is 30.
    const bool digits = !option.value.empty() && option.value.size() <= 5 &&
                        option.value.find_first_not_of("0123456789") == std::string_view::npos;
    // "365" goes through 3, 36 and 365. For an invalid value days stays 0, and the test below
    // refuses it by the digits flag, so that it is not taken for a real 0.
    for (const char c : option.value)
      days = digits ? days * 10 + (c - '0') : days;
    if (!digits || days > kMostNewFilesDays) {
      return invalid_argument(option.value, name, "give a number of days from 0 to 36500");
    }
    settings.new_files_days = days;
  } else {
    // Tells the caller to try the option as a drive instead.
    return std::nullopt;
  }
  return std::string();
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  const ParsedArguments parsed = parse_arguments(kOptions, arguments);
  // A problem with the arguments themselves comes before all else, so even --help is refused
  // beside an unknown option.
  if (!parsed.problem.empty()) return refused(parsed.problem);
  CommandLine line;
  bool help = false;
  bool version = false;
  bool check = false;
  bool audit = false;
  for (const GivenOption& option : parsed.options) {
    const std::string_view name = option.definition->long_name;
    if (name == kHelpOption) {
      help = true;
    } else if (name == kVersionOption) {
      version = true;
    } else if (name == kCheckOption) {
      check = true;
    } else if (name == kDiffOption) {
      // --diff implies --check, so it works alone and also falls under the conflict with --audit
      // below.
      check = true;
      line.diff = true;
    } else if (name == kAuditOption) {
      audit = true;
    } else if (name == kExitStatusOption) {
      line.exit_status = true;
    } else if (name == kKeepGoingOption) {
      line.settings.keep_going = true;
    } else if (name == kLfEndsLinesOption) {
      line.settings.lf_ends_lines = true;
    } else if (name == kQuietOption) {
      line.quiet = true;
    } else if (name == kVerboseOption) {
      line.verbose = true;
    } else if (auto upkeep_problem = take_upkeep_option(option, line.settings)) {
      // Entered for every upkeep option, since an optional that holds an empty string still counts
      // as true. Other options go on to take_drive, which treats whatever is not --board as
      // --drive; that is why an option without a branch of its own would be misread there.
      if (!upkeep_problem->empty()) return refused(std::move(*upkeep_problem));
    } else if (std::string problem = take_drive(option, line.drives); !problem.empty()) {
      return refused(std::move(problem));
    }
  }
  for (const std::string_view operand : parsed.operands) {
    // Refused here because an empty operand, such as an unset shell variable in quotes, can name
    // no area.
    if (operand.empty()) return refused("an empty operand names no area");
    line.areas.emplace_back(operand);
  }
  // Tested after the loop, so the two options may come in either order. The comparison is with >=
  // because --new-files=0 is a valid request and counts as given.
  if (line.settings.new_files_days >= 0 && line.settings.all_files.empty()) {
    return refused(
        "--new-files goes with --all-files, whose file list it makes a list of new files");
  }
  // Help wins over version, and both win over the conflict below: --help --audit --check shows the
  // help. With none of the flags set, the action stays the one a CommandLine starts with.
  if (help) {
    line.action = CommandLine::Action::ShowHelp;
  } else if (version) {
    line.action = CommandLine::Action::ShowVersion;
  } else if (audit && check) {
    return refused("--audit and --check (or --diff) cannot be given together");
  } else if (audit) {
    line.action = CommandLine::Action::Audit;
  } else if (check) {
    line.action = CommandLine::Action::Check;
  }
  return line;
}

int exit_code(const CommandLine& line, RunOutcome outcome) {
  const bool failed = outcome == RunOutcome::EndedWithReport ||
                      outcome == RunOutcome::CompletedWithAreasLeft ||
                      outcome == RunOutcome::AreasFailed;
  // Without --exit-status a run's status is 0 whatever its outcome; the three outcomes above
  // matter only with it.
  return line.exit_status && failed ? kExitAfterReport : 0;
}

int exit_code_with_lost_output(const CommandLine& line, int exit_code) {
  switch (line.action) {
    case CommandLine::Action::Run:
      // Only a status of 0 gives way to kExitOutputLost, and only with --exit-status. A run that
      // already ended with a report keeps that code, so lost output does not hide the failure.
      return line.exit_status && exit_code == 0 ? kExitOutputLost : exit_code;
    case CommandLine::Action::Check:
    case CommandLine::Action::Audit:
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
      // For these actions the output is the whole result, so losing it counts as trouble whatever
      // code was reached before, and without --exit-status too.
      return kExitTrouble;
    case CommandLine::Action::Misuse:
      break;
  }
  return exit_code;
}

std::string write_error_line(std::string_view reason) {
  std::string line = "kestrune: write error on standard output: ";
  return line.append(reason);
}

// Every line fits in 79 columns, so that an 80-column terminal never wraps it.
std::string usage_text() {
  // A raw string, so the backslashes of the DOS names stand as they are; a closing parenthesis
  // followed at once by a double quote would end it early. The contact address is joined on as an
  // adjacent literal, so its macro must expand to a string literal.
  return R"(Usage: kestrune [OPTION]... [AREA]...
Sort the file listings of a bulletin board's file areas.

For every area prefix in the control file c:\opus\kestrune.ctl (the file
opus/kestrune.ctl in the folder of drive C), the area's files.bbs is kept as
files.bak and written anew: header lines first, then the entries sorted by
file name. With AREA operands, only the areas they name, in the control
file's order: an area prefix as the control file holds it (letters in either
case) or the host folder of one; one that names no area is refused.

Options:
      --check          read the board and say, one line per area, what a run
                       would do; writes, renames and deletes nothing; with
                       --verbose, where each listing first stands out of order
      --diff           --check, and what a run would write, as a unified diff
                       on standard output; patch -p1 --binary in drive C's
                       folder applies it; the area lines go to standard error
      --audit          hold each listing against its folder: the entries whose
                       file is not there, the files no entry names; changes
                       nothing
  -C, --board=DIR      drive C is the folder DIR
      --drive=X=DIR    drive X (A to Z) is the folder DIR
      --exit-status    exit with status 1 when the run ends with an error
                       report (without it the status is 0 after a report too)
  -k, --keep-going     an area whose step fails gets its report and is left as
                       it was, and the run goes on with the next area; the end
                       of the run says how many failed
      --lf-ends-lines  a lone LF also ends a line when listings and the control
                       file are read (new listings still end lines with CR LF;
                       a listing with CR LF throughout reads the same)
  -q, --quiet          with standard output redirected, write only an error
                       report there; with --check, list only areas not sorted;
                       with --audit, only the findings
  -v, --verbose        a dated line, a line per area and the board's total on
                       standard error
      --add-unlisted   add an entry for each file of an area's folder that no
                       entry names, described by its FILE_ID.DIZ
      --prune          leave out the entries whose file is not in the folder
                       (none where the folder holds no file at all)
      --all-files=FILE after the last area, write one list of every area's
                       files to FILE, a name on the board (c:\bbs\allfiles.txt)
      --new-files=DAYS with --all-files, list only the entries whose file is
                       at most DAYS days old
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Environment:
  KESTRUNE_DRIVE_C=/srv/bbs  drive C is the folder /srv/bbs (likewise A to Z);
                             without it or -C, drive C is the working directory
A drive given on the command line wins over its variable; of two options for
one drive, the later wins.

Warnings, the diagnostic line after an error report and the --verbose lines go
to standard error; standard output stays the screen.

Exit status: 0 after a run, also after one that ends with an error report;
with --exit-status, 1 after an error report or an area that failed (-k), and
3 when standard output could not be written (the board is sorted all the same).
With --check, as diff has it: 0 when a run would change nothing, 1 when it
would change a listing and fail nowhere, 2 when it would end with an error
report somewhere or the check cannot tell (a run is sorting the board now).
--audit: 0 when every entry has its file and every file its entry, 1 when
anything is found, 2 as for --check.
2 also for --help, --version and --check when standard output cannot be
written, and for a command line that is not taken, which touches nothing.

Examples:
  kestrune -k --lf-ends-lines --exit-status -C /srv/bbs    a nightly run
  kestrune --check --quiet || echo "tonight's run has work, or trouble"
  kestrune --diff > tonight.diff     (then, in drive C's folder:
                                      patch -p1 --binary < tonight.diff)
  kestrune --check 'c:\bbs\games\'  one area only
  kestrune --audit --quiet           the entries callers cannot download
  kestrune --add-unlisted --prune --all-files='c:\bbs\allfiles.txt' --quiet
                                     a sysop's nightly run, uploads and all
A pipe closed by its reader is no write error.

Documentation: man kestrune, and share/doc/kestrune under the installation
prefix (/usr/share/doc/kestrune from the Debian package).
Report problems to: )" KESTRUNE_CONTACT_ADDRESS "\n";
}

std::string misuse_text(const CommandLine& line) {
  std::string text = "kestrune: ";
  return text.append(line.problem).append("\nTry 'kestrune --help' for more information.\n");
}

std::string version_text(std::string_view archives) {
  // The raw string opens with a line break, which ends the line of archives; a text passed with
  // its own final line break would leave a blank line there.
  return "kestrune " KESTRUNE_VERSION "\n" + std::string(archives) + R"(
Copyright (C) 2026 the kestrune developers
License MIT: the MIT License <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace kestrune
