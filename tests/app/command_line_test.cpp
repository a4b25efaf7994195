// The command line: which action each list of arguments asks for, the settings it
// carries into the run, and the exit code each outcome gives.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, EachListOfArgumentsAsksForOneAction) {
  struct Row {
    std::vector<std::string_view> arguments;
    Action action;
    bool exit_status;
    bool lf_ends_lines;
    std::string_view refused;
  };
  const std::vector<Row> rows = {
      {{}, Action::Run, false, false, ""},
      {{"--exit-status"}, Action::Run, true, false, ""},
      {{"--lf-ends-lines"}, Action::Run, false, true, ""},
      {{"--lf-ends-lines", "--exit-status"}, Action::Run, true, true, ""},
      {{"--exit-status", "--exit-status"}, Action::Run, true, false, ""},
      {{"--help"}, Action::ShowHelp, false, false, ""},
      {{"--version"}, Action::ShowVersion, false, false, ""},
      {{"--version", "--help"}, Action::ShowHelp, false, false, ""},
      {{"--exit-status", "--version"}, Action::ShowVersion, true, false, ""},
      {{"--hlep"}, Action::Misuse, false, false, "--hlep"},
      {{"-h"}, Action::Misuse, false, false, "-h"},
      {{""}, Action::Misuse, false, false, ""},
      {{"c:\\bbs\\"}, Action::Misuse, false, false, "c:\\bbs\\"},
      {{"one", "two"}, Action::Misuse, false, false, "one"},
      {{"--help", "extra"}, Action::Misuse, false, false, "extra"},
      {{"--exit-status", "--lf-ends-lines=yes"},
       Action::Misuse,
       false,
       false,
       "--lf-ends-lines=yes"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (std::string_view a : row.arguments)
      shown += "[" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    const CommandLine line = parse_command_line(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.exit_status, row.exit_status);
    EXPECT_EQ(line.settings.lf_ends_lines, row.lf_ends_lines);
    EXPECT_EQ(line.refused, row.refused);
  }
}

TEST(CommandLine, OnlyTheOptInMakesAReportAFailure) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> opt_in = {"--exit-status"};
  EXPECT_EQ(exit_code(parse_command_line(none), RunOutcome::Completed), 0);
  EXPECT_EQ(exit_code(parse_command_line(none), RunOutcome::EndedWithReport), 0);
  EXPECT_EQ(exit_code(parse_command_line(opt_in), RunOutcome::Completed), 0);
  EXPECT_EQ(exit_code(parse_command_line(opt_in), RunOutcome::EndedWithReport), kExitAfterReport);
  EXPECT_NE(kExitAfterReport, 0);
  EXPECT_NE(kExitAfterReport, kExitMisuse);
}

TEST(CommandLine, TheUsageNamesEveryOptionAndWhereTheBoardIs) {
  const std::string usage = usage_text();
  for (std::string_view part :
       {"--help", "--version", "--exit-status", "--lf-ends-lines", "KESTRUNE_DRIVE_C",
        "c:\\opus\\kestrune.ctl", "opus/kestrune.ctl", "man kestrune", "share/doc/kestrune"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(usage.find(part), std::string::npos);
  }
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(usage.find('\r'), std::string::npos) << "Unix line ends on the terminal";
  EXPECT_EQ(kLfEndsLinesOption, "--lf-ends-lines");
  EXPECT_EQ(misuse_text(parse_command_line(std::vector<std::string_view>{"-x"})),
            "kestrune: unknown argument '-x'\n\n" + usage);
}

}  // namespace
}  // namespace kestrune
