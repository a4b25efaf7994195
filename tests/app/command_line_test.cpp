// The command line: which action each list of arguments asks for, the settings it
// carries into the run, the exit code each outcome gives, and the texts of --help,
// --version and a refused command line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

using Action = CommandLine::Action;

// Splits at LF and drops it. A final LF starts no further line, so "a\nb\n" gives two lines, and
// an empty text gives none; callers check the size before they index. A CR would stay at the end
// of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The arguments as a trace shows them: "[--board][/srv/bbs]".
std::string shown(const std::vector<std::string_view>& arguments) {
  // The brackets keep an empty argument visible, as "[]", and tell it from no arguments at all,
  // which give an empty text.
  std::string text;
  for (std::string_view a : arguments)
    text += "[" + std::string(a) + "]";
  return text;
}

// A row's problem text is empty unless the action is Misuse, so comparing it also proves that an
// accepted command line reports no fault.
TEST(CommandLine, EachListOfArgumentsAsksForOneAction) {
  struct Row {
    // The views point at string literals, which live as long as the program, so the table can hold
    // them without copies.
    std::vector<std::string_view> arguments;
    Action action;
    bool exit_status;
    bool lf_ends_lines;
    std::string_view problem;
  };
  // The rows fix the order of precedence: a faulty option beats --help, and --help beats --version
  // even when it comes second. Abbreviations such as "--vers" are refused, though getopt_long
  // would take them. After "--" the rest are operands, so "--", "--help" is an ordinary run, and a
  // lone "-" is an operand too.
  const std::vector<Row> rows = {
      {{}, Action::Run, false, false, ""},
      {{"--exit-status"}, Action::Run, true, false, ""},
      {{"--lf-ends-lines"}, Action::Run, false, true, ""},
      {{"--lf-ends-lines", "--exit-status"}, Action::Run, true, true, ""},
      {{"--exit-status", "--exit-status"}, Action::Run, true, false, ""},
      {{"--"}, Action::Run, false, false, ""},
      {{"--exit-status", "--"}, Action::Run, true, false, ""},
      {{"--help"}, Action::ShowHelp, false, false, ""},
      {{"--version"}, Action::ShowVersion, false, false, ""},
      {{"--version", "--help"}, Action::ShowHelp, false, false, ""},
      {{"--exit-status", "--version"}, Action::ShowVersion, true, false, ""},
      {{"--x"}, Action::Misuse, false, false, "unrecognized option '--x'"},
      {{"--hlep"}, Action::Misuse, false, false, "unrecognized option '--hlep'"},
      {{"--vers"}, Action::Misuse, false, false, "unrecognized option '--vers'"},
      {{"-h"}, Action::ShowHelp, false, false, ""},
      {{"-V"}, Action::ShowVersion, false, false, ""},
      {{"-x"}, Action::Misuse, false, false, "invalid option -- 'x'"},
      {{"--lf-ends-lines=yes"},
       Action::Misuse,
       false,
       false,
       "option '--lf-ends-lines' doesn't allow an argument"},
      // Operands name areas; whether they do is for the control file to say.
      {{""}, Action::Misuse, false, false, "an empty operand names no area"},
      {{"-"}, Action::Run, false, false, ""},
      {{"c:\\bbs\\"}, Action::Run, false, false, ""},
      {{"one", "two"}, Action::Run, false, false, ""},
      {{"--help", "extra"}, Action::ShowHelp, false, false, ""},
      {{"--", "--help"}, Action::Run, false, false, ""},
      // A fault in an option is found before the operands are looked at, as getopt does.
      {{"extra", "--bogus"}, Action::Misuse, false, false, "unrecognized option '--bogus'"},
      {{"--help", "--bogus"}, Action::Misuse, false, false, "unrecognized option '--bogus'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.arguments));
    const CommandLine line = parse_command_line(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.exit_status, row.exit_status);
    // Read from the settings, since this option is carried into the run; --exit-status is a member
    // of the command line itself, where exit_code can find it.
    EXPECT_EQ(line.settings.lf_ends_lines, row.lf_ends_lines);
    EXPECT_EQ(line.problem, row.problem);
  }
}

// Covers the actions that report instead of sorting, the two verbosity flags and the drive
// mappings. Quiet and verbose are stored independently: giving both sets both and is no misuse.
TEST(CommandLine, TheOperatorsOptionsAndTheDrivesTheyName) {
  struct Row {
    std::vector<std::string_view> arguments;
    Action action;
    bool quiet;
    bool verbose;
    // The letter and folder of each mapping, in the order given. A refused command line is
    // expected to carry none.
    std::vector<std::pair<char, std::string>> drives;
    std::string_view problem;
  };
  // --diff alone already means Check, and --audit clashes with either of them in both orders,
  // though --help still wins over --audit. A drive value is split at its first '=': "Z=/x=y" gives
  // drive Z and folder "/x=y", and a lower-case letter is raised, so "d=/srv/cd" maps D. An option
  // that needs a value takes the next argument whatever it looks like: "-C", "--check" maps C to a
  // folder named "--check" and asks for a plain run. Mapping C twice keeps both entries.
  const std::vector<Row> rows = {
      {{"--check"}, Action::Check, false, false, {}, ""},
      {{"--check", "--quiet"}, Action::Check, true, false, {}, ""},
      {{"--diff"}, Action::Check, false, false, {}, ""},
      {{"--check", "--diff", "--verbose"}, Action::Check, false, true, {}, ""},
      {{"--audit", "--quiet"}, Action::Audit, true, false, {}, ""},
      {{"--audit", "--help"}, Action::ShowHelp, false, false, {}, ""},
      {{"--audit", "--check"},
       Action::Misuse,
       false,
       false,
       {},
       "--audit and --check (or --diff) cannot be given together"},
      {{"--diff", "--audit"},
       Action::Misuse,
       false,
       false,
       {},
       "--audit and --check (or --diff) cannot be given together"},
      {{"--quiet", "--verbose"}, Action::Run, true, true, {}, ""},
      {{"--check", "--help"}, Action::ShowHelp, false, false, {}, ""},
      {{"--version", "--check"}, Action::ShowVersion, false, false, {}, ""},
      {{"-C", "/srv/bbs"}, Action::Run, false, false, {{'C', "/srv/bbs"}}, ""},
      {{"-C/srv/bbs"}, Action::Run, false, false, {{'C', "/srv/bbs"}}, ""},
      {{"--board", "/srv/bbs"}, Action::Run, false, false, {{'C', "/srv/bbs"}}, ""},
      {{"--board=/srv/bbs"}, Action::Run, false, false, {{'C', "/srv/bbs"}}, ""},
      {{"--board=a=b"}, Action::Run, false, false, {{'C', "a=b"}}, ""},
      {{"--drive", "d=/srv/cd"}, Action::Run, false, false, {{'D', "/srv/cd"}}, ""},
      {{"--drive=Z=/x=y"}, Action::Run, false, false, {{'Z', "/x=y"}}, ""},
      {{"-C", "/a", "--drive", "C=/b", "--check"},
       Action::Check,
       false,
       false,
       {{'C', "/a"}, {'C', "/b"}},
       ""},
      {{"-C", "--check"}, Action::Run, false, false, {{'C', "--check"}}, ""},
      {{"-C"}, Action::Misuse, false, false, {}, "option requires an argument -- 'C'"},
      {{"--board"}, Action::Misuse, false, false, {}, "option '--board' requires an argument"},
      {{"--board="},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument '' for '--board': give a folder"},
      {{"--drive", "d"},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument 'd' for '--drive': give LETTER=DIR, such as D=/srv/cdrom"},
      {{"--drive=d="},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument 'd=' for '--drive': give LETTER=DIR, such as D=/srv/cdrom"},
      {{"--drive=1=/x"},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument '1=/x' for '--drive': give LETTER=DIR, such as D=/srv/cdrom"},
      {{"--drive=dd=/x"},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument 'dd=/x' for '--drive': give LETTER=DIR, such as D=/srv/cdrom"},
      {{"--check=yes"},
       Action::Misuse,
       false,
       false,
       {},
       "option '--check' doesn't allow an argument"},
      {{"--drive=x", "extra"},
       Action::Misuse,
       false,
       false,
       {},
       "invalid argument 'x' for '--drive': give LETTER=DIR, such as D=/srv/cdrom"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.arguments));
    const CommandLine line = parse_command_line(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.quiet, row.quiet);
    EXPECT_EQ(line.verbose, row.verbose);
    // The mappings are copied into pairs so that one comparison covers letters, folders, order and
    // repeats.
    std::vector<std::pair<char, std::string>> drives;
    for (const DriveOption& d : line.drives)
      drives.emplace_back(d.letter, d.folder);
    EXPECT_EQ(drives, row.drives);
    EXPECT_EQ(line.problem, row.problem);
  }
}

// Without --exit-status the three outcomes give 0, so a scheduled job sees no failure it did not
// ask for. With it, a run that ended in a report and one that left areas unsorted share a code,
// while a completed run stays 0.
TEST(CommandLine, OnlyTheOptInMakesAReportOrAnAreaLeftUnsortedAFailure) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> opt_in = {"--exit-status"};
  EXPECT_EQ(exit_code(parse_command_line(none), RunOutcome::Completed), 0);
  EXPECT_EQ(exit_code(parse_command_line(none), RunOutcome::EndedWithReport), 0);
  EXPECT_EQ(exit_code(parse_command_line(none), RunOutcome::CompletedWithAreasLeft), 0);
  EXPECT_EQ(exit_code(parse_command_line(opt_in), RunOutcome::Completed), 0);
  EXPECT_EQ(exit_code(parse_command_line(opt_in), RunOutcome::EndedWithReport), kExitAfterReport);
  EXPECT_EQ(exit_code(parse_command_line(opt_in), RunOutcome::CompletedWithAreasLeft),
            kExitAfterReport);
  // With the option given, a caller must be able to tell a reported error from success and from a
  // command line that was refused.
  EXPECT_NE(kExitAfterReport, 0);
  EXPECT_NE(kExitAfterReport, kExitMisuse);
}

// Standard output that did not take every byte: --help, --version and --check are
// trouble; a run stays 0 unless --exit-status asks, and a report keeps its 1.
TEST(CommandLine, LostStandardOutputGivesItsExitCodeAndOneLine) {
  struct Row {
    std::vector<std::string_view> arguments;
    int code;       // the command's exit code otherwise
    int with_loss;  // with standard output lost
  };
  // A plain run hides the loss, and --exit-status turns its 0 into kExitOutputLost but leaves a
  // code that already tells of a report. For --check the loss outranks the result: even
  // kExitCheckSorted becomes kExitTrouble, since the caller may not have seen the lines. Adding
  // --exit-status does not change that.
  const std::vector<Row> rows = {
      {{}, 0, 0},
      {{"--exit-status"}, 0, kExitOutputLost},
      {{"--exit-status"}, kExitAfterReport, kExitAfterReport},
      {{"--exit-status", "--quiet"}, 0, kExitOutputLost},
      {{"--check"}, kExitCheckSorted, kExitTrouble},
      {{"--check"}, kExitCheckWork, kExitTrouble},
      {{"--check", "--exit-status"}, kExitCheckWork, kExitTrouble},
      {{"--check"}, kExitTrouble, kExitTrouble},
      {{"--help"}, 0, kExitTrouble},
      {{"--version"}, 0, kExitTrouble},
  };
  for (const Row& row : rows) {
    // The code is part of the trace because the same arguments occur in several rows: --check
    // alone stands there three times.
    SCOPED_TRACE(shown(row.arguments) + " " + std::to_string(row.code));
    EXPECT_EQ(exit_code_with_lost_output(parse_command_line(row.arguments), row.code),
              row.with_loss);
  }
  // Were the code equal to one of these, a caller could not tell lost output from success, a
  // report, misuse or trouble.
  for (const int other : {0, kExitAfterReport, kExitMisuse, kExitTrouble})
    EXPECT_NE(kExitOutputLost, other);
  // The text has no line end of its own, unlike misuse_text, whose two lines both carry theirs.
  EXPECT_EQ(write_error_line("No space left on device"),
            "kestrune: write error on standard output: No space left on device");
}

// The help gives every exit status by its code, in running text that may wrap.
TEST(CommandLine, TheHelpGivesEveryExitStatus) {
  std::string usage = usage_text();
  // A phrase that wraps is still found, because its line break becomes a single space. A
  // continuation line that began with an indent would put more than one space there, and the
  // search would miss it.
  std::replace(usage.begin(), usage.end(), '\n', ' ');
  // The phrases are built from the constants, so giving a code a new value without changing the
  // help text makes this test fail.
  const auto code = [](int c) { return std::to_string(c); };
  for (const std::string& part : std::vector<std::string>{
           code(kExitAfterReport) + " after an error report",
           code(kExitOutputLost) + " when standard output could not be written",
           code(kExitCheckSorted) + " when a run would change nothing",
           code(kExitCheckWork) + " when it would change a listing and fail nowhere",
           code(kExitTrouble) + " when it would end with an error report somewhere or the check "
                                "cannot tell (a run is sorting the board now)",
           code(kExitTrouble) + " also for --help, --version and --check when standard output "
                                "cannot be written",
           "--audit: " + code(kExitCheckSorted) +
               " when every entry has its file and every "
               "file its entry, " +
               code(kExitCheckWork) + " when anything is found",
           "and for a command line that is not taken",
           "A pipe closed by its reader is no write error"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(usage.find(part), std::string::npos);
  }
  // The phrase about a command line that is not taken has no number of its own, so the help is
  // right just as long as both codes are equal.
  EXPECT_EQ(kExitMisuse, kExitTrouble) << "the help names them together";
}

TEST(CommandLine, TheHelpFitsTheScreenNamesEveryOptionAndEndsWithWhereToReport) {
  // Kept with its line breaks this time, since the lengths of the lines are measured below.
  const std::string usage = usage_text();
  // These are searched for as plain substrings: they prove that a name is mentioned somewhere, not
  // that its description is right. A new option has to be added to this list by hand to be
  // covered.
  for (std::string_view part : {"Usage: kestrune [OPTION]...",
                                "--help",
                                "--version",
                                "--exit-status",
                                "--lf-ends-lines",
                                "--check",
                                "--diff",
                                "--audit",
                                "-C, --board=DIR",
                                "--drive=X=DIR",
                                "--quiet",
                                "--verbose",
                                "--add-unlisted",
                                "--prune",
                                "--all-files=FILE",
                                "--new-files=DAYS",
                                "standard error",
                                "KESTRUNE_DRIVE_C",
                                "c:\\opus\\kestrune.ctl",
                                "opus/kestrune.ctl",
                                "man kestrune",
                                "/usr/share/doc/kestrune"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(usage.find(part), std::string::npos);
  }
  // Ties the constant to the spelling searched for above, so that code which prints the constant
  // names an option the help knows.
  EXPECT_EQ(kLfEndsLinesOption, "--lf-ends-lines");
  // A closing line end leaves the shell's prompt on a line of its own.
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(usage.find('\r'), std::string::npos) << "Unix line ends on the terminal";
  EXPECT_EQ(usage.find('\t'), std::string::npos) << "columns are counted without tabs";
  const std::vector<std::string> lines = lines_of(usage);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // The size counts bytes, which equals columns as long as the help is plain ASCII. The limit of
    // 79 leaves the last column of an 80-column screen free.
    EXPECT_LE(line.size(), 79u) << "an 80-column terminal would wrap it";
  }
  // An ASSERT, not an EXPECT: taking back() of an empty vector is undefined, so the test must stop
  // here.
  ASSERT_FALSE(lines.empty());
  const std::string_view last = lines.back();
  EXPECT_TRUE(last.starts_with("Report problems to: ")) << last;
  EXPECT_NE(last.find('@'), std::string_view::npos) << "an address to write to";
}

// The fault found by the parser goes between the program's name and a fixed hint, so the same
// problem text serves here and in the parsing tests above.
TEST(CommandLine, ARefusedCommandLineGetsOneLineAndAHint) {
  EXPECT_EQ(misuse_text(parse_command_line(std::vector<std::string_view>{"--x"})),
            "kestrune: unrecognized option '--x'\n"
            "Try 'kestrune --help' for more information.\n");
  // One empty argument, which is not the same as no arguments: the empty list asks for an ordinary
  // run.
  EXPECT_EQ(misuse_text(parse_command_line(std::vector<std::string_view>{""})),
            "kestrune: an empty operand names no area\n"
            "Try 'kestrune --help' for more information.\n");
}

// The copyright line and the licence are those of the LICENSE file.
TEST(CommandLine, TheVersionHasTheCopyrightAndLicenceOfTheLicenseFile) {
  // KESTRUNE_SOURCE_DIR must be defined by the build as a quoted string, because it is joined to
  // "/LICENSE" as neighbouring literals. The test therefore needs the source tree at that path
  // when it runs.
  std::ifstream license_file(KESTRUNE_SOURCE_DIR "/LICENSE");
  ASSERT_TRUE(license_file) << "LICENSE at the top of the source tree";
  // The stream-buffer iterator copies the bytes as they are, blanks and line ends included; the
  // empty braces are the end-of-stream iterator.
  const std::vector<std::string> license =
      lines_of(std::string(std::istreambuf_iterator<char>(license_file), {}));
  ASSERT_GE(license.size(), 3u);
  EXPECT_EQ(license[0], "MIT License");
  const std::string_view copyright_prefix = "Copyright (c) ";
  // The prefix has to be there before it is cut off further down; otherwise the cut would compare
  // a piece from the middle of some other line.
  ASSERT_TRUE(license[2].starts_with(copyright_prefix)) << license[2];

  // The argument is free text which must come back unchanged as the second line, so a recognizable
  // sentence is passed in.
  const std::string text = version_text("Reads archives with nothing.");
  const std::vector<std::string> version = lines_of(text);
  // Exactly six lines, checked with an ASSERT because the lines up to index 5 are read next.
  ASSERT_EQ(version.size(), 6u) << text;
  EXPECT_EQ(version[0], "kestrune " KESTRUNE_VERSION);
  EXPECT_EQ(version[1], "Reads archives with nothing.");
  // The licence writes "(c)" and the version text "(C)", so the prefix is removed and the
  // remainder, years and holder, is compared. Changing the holder in LICENSE alone makes this
  // fail.
  EXPECT_EQ(version[2], "Copyright (C) " + license[2].substr(copyright_prefix.size()));
  // The start of the line is enough here; what follows it may change without touching this test.
  EXPECT_TRUE(version[3].starts_with("License MIT: ")) << version[3];
  EXPECT_EQ(version[4], "This is free software: you are free to change and redistribute it.");
  EXPECT_EQ(version[5], "There is NO WARRANTY, to the extent permitted by law.");
}

}  // namespace
}  // namespace kestrune
