// The built program's command line: what each list of arguments prints on which
// stream, its exit code, and whether the board is touched (a refused one: one line
// and a hint on standard error, exit 2, not a byte changed); the exit-status opt-in;
// listings with Unix line ends, warned about or read with the setting; standard output
// that cannot be written.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "e2e/operator_support.h"
#include "host/archive_descriptions.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::run_binary;
using test::TempFolder;

// Two entries in the wrong order and no header, so a run must swap them and a refused command line
// is easy to tell from a run.
const std::string kListing = "ZIP.EXE  x\r\nARC.EXE  y\r\n";
const std::string kSorted = "ARC.EXE  y\r\nZIP.EXE  x\r\n";

// Every file of the board with its bytes.
std::map<std::string, std::string> snapshot(const TempFolder& board) {
  // Keyed by the path within the board, so a file added, removed, renamed or changed makes two
  // snapshots differ.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    // Folders are skipped: a new empty folder does not show in the comparison.
    if (entry.is_regular_file()) {
      const std::string relative = entry.path().lexically_relative(board.path()).string();
      files[relative] = board.read(relative);
    }
  }
  return files;
}

// The smallest board on which a run has a visible effect: afterwards files.bbs holds kSorted and
// files.bak holds kListing.
void make_board(const TempFolder& board) {
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kListing);
}

TEST(CommandLineE2e, EachCommandLineHasItsStreamsExitCodeAndEffect) {
  enum class Out { Screen, Usage, Version, Nothing };
  struct Row {
    std::vector<std::string> arguments;
    int exit_code;
    Out out;
    std::string problem;  // the line on standard error, before the hint
    bool sorts;           // the board is sorted; otherwise not a byte of it changes
  };
  const std::vector<Row> rows = {
      {{}, 0, Out::Screen, "", true},
      {{"--"}, 0, Out::Screen, "", true},
      {{"--help"}, 0, Out::Usage, "", false},
      {{"--version"}, 0, Out::Version, "", false},
      {{"--exit-status", "--lf-ends-lines", "--"}, 0, Out::Screen, "", true},
      {{"--exit-status", "--help"}, 0, Out::Usage, "", false},
      {{"--x"}, kExitMisuse, Out::Nothing, "unrecognized option '--x'", false},
      {{"-h"}, 0, Out::Usage, "", false},
      {{"-V"}, 0, Out::Version, "", false},
      {{"-x"}, kExitMisuse, Out::Nothing, "invalid option -- 'x'", false},
      {{"--exit-status=yes"},
       kExitMisuse,
       Out::Nothing,
       "option '--exit-status' doesn't allow an argument",
       false},
      {{"c:\\opus\\kestrune.ctl", "c:\\bbs\\"},
       kExitMisuse,
       Out::Nothing,
       "'c:\\opus\\kestrune.ctl' names no area of c:\\opus\\kestrune.ctl: give an area prefix "
       "as the control file holds it, or the folder of one",
       false},
      {{"--", "--help"},
       kExitMisuse,
       Out::Nothing,
       "'--help' names no area of c:\\opus\\kestrune.ctl: give an area prefix as the control "
       "file holds it, or the folder of one",
       false},
      {{"--help", "--bogus"}, kExitMisuse, Out::Nothing, "unrecognized option '--bogus'", false},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.arguments)
      shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    TempFolder board;
    make_board(board);
    const auto before = snapshot(board);
    const test::BinaryRun result = run_binary(board.path(), {}, row.arguments);

    EXPECT_EQ(result.exit_code, row.exit_code);
    switch (row.out) {
      case Out::Screen:
        EXPECT_NE(result.stdout_bytes.find("Sorting c:\\area\\files.bbs"), std::string::npos);
        EXPECT_NE(result.stdout_bytes.find("completed"), std::string::npos);
        break;
      case Out::Usage:
        EXPECT_EQ(result.stdout_bytes, usage_text());
        break;
      case Out::Version:
        EXPECT_EQ(result.stdout_bytes, version_text(archive_support(posix_system_calls())));
        // What the build reads archives with: libarchive, or that it goes without.
        EXPECT_NE(
            result.stdout_bytes.find(
                KESTRUNE_ARCHIVES ? "\nReads FILE_ID.DIZ and DESC.SDI in uploads with libarchive "
                                  : "\nBuilt without archive support: "),
            std::string::npos);
        EXPECT_TRUE(std::regex_search(result.stdout_bytes,
                                      std::regex("^kestrune [0-9]+\\.[0-9]+\\.[0-9]+\n")));
        break;
      case Out::Nothing:
        EXPECT_EQ(result.stdout_bytes, "");
        break;
    }
    if (!row.problem.empty()) {
      EXPECT_EQ(result.stderr_bytes,
                "kestrune: " + row.problem + "\nTry 'kestrune --help' for more information.\n");
    } else {
      EXPECT_EQ(result.stderr_bytes, "");
    }
    if (row.sorts) {
      EXPECT_EQ(board.read("area/files.bbs"), kSorted);
      EXPECT_EQ(board.read("area/files.bak"), kListing);
    } else {
      EXPECT_EQ(snapshot(board), before);
    }
  }
}

TEST(CommandLineE2e, ExitStatusOptInMakesOnlyAReportedRunFail) {
  struct Row {
    const char* what;
    bool control_file;
    int opted_in_exit_code;
  };
  const std::vector<Row> rows = {
      {"a normal run", true, 0},
      {"a run that ends with a report", false, kExitAfterReport},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Builds a board, runs the program and drops the board again. The plain and the opted-in run
    // each need their own: a first run would sort the listing and so change what the second one
    // finds.
    const auto run_on_fresh_board = [&](const std::vector<std::string>& arguments) {
      TempFolder board;
      make_board(board);
      // Without its control file the run ends with a report, the case the option is about.
      if (!row.control_file) std::filesystem::remove(board.path() / "opus/kestrune.ctl");
      return run_binary(board.path(), {}, arguments);
    };
    const auto plain = run_on_fresh_board({});
    const auto opted_in = run_on_fresh_board({"--exit-status"});
    // Without the option the status is 0 for both rows, even when the run ended with a report.
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(opted_in.exit_code, row.opted_in_exit_code);
    const bool reported = opted_in.stdout_bytes.find(" in line 0 of module KESTRUNE at address ") !=
                          std::string::npos;
    // Makes sure that the missing control file really led to a report; otherwise the second row
    // would prove nothing.
    EXPECT_EQ(reported, !row.control_file);
    // The two runs use different temporary folders, so equal text also means that no host path
    // gets onto the screen.
    EXPECT_EQ(printable(opted_in.stdout_bytes), printable(plain.stdout_bytes))
        << "the option changes the exit code only";
    // A report is followed by the operator's diagnostic line, a normal end by nothing.
    EXPECT_EQ(opted_in.stderr_bytes.starts_with("kestrune: error: "), !row.control_file);
    // The diagnostic line does not depend on the option; only the exit code does.
    EXPECT_EQ(plain.stderr_bytes.starts_with("kestrune: error: "), !row.control_file);
  }
}

// Standard output on a full disk: each command says so once on standard error; --help,
// --version and --check then fail, a run sorts the board exactly as always and fails
// only where --exit-status asks for a status.
TEST(CommandLineE2e, AFullStandardOutputIsToldOnceAndTheBoardIsSortedAsAlways) {
  const std::string told = "kestrune: write error on standard output: No space left on device\n";
  struct Row {
    std::string arguments;
    int exit_code;
    bool told;     // otherwise nothing was written to standard output, and stderr is empty
    bool sorts;    // the board is as after the same run with standard output on a file
    bool control;  // the board has its control file; without it the run ends with a report
  };
  const std::vector<Row> rows = {
      {"--help", kExitTrouble, true, false, true},
      {"--version", kExitTrouble, true, false, true},
      {"--check", kExitTrouble, true, false, true},
      {"--check --quiet", kExitTrouble, true, false, true},
      {"", 0, true, true, true},
      {"--exit-status", kExitOutputLost, true, true, true},
      {"--quiet --exit-status", 0, false, true, true},
      {"--exit-status", kExitAfterReport, true, true, false},
  };
  const auto board_for = [](const TempFolder& board, const Row& row) {
    make_board(board);
    if (!row.control) std::filesystem::remove(board.path() / "opus/kestrune.ctl");
  };
  const auto run = [](const TempFolder& board, const Row& row, const std::string& out) {
    return test::run_in_shell(board.path(),
                              "export KESTRUNE_DRIVE_C=" + test::quoted(board.path()) + ";",
                              row.arguments, out);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.arguments + "]" + (row.control ? "" : " without a control file"));
    TempFolder board;
    board_for(board, row);
    const auto before = snapshot(board);
    const test::ShellRun full = run(board, row, "/dev/full");
    EXPECT_EQ(full.exit_code, row.exit_code);
    if (!row.told) {
      EXPECT_EQ(full.stderr_bytes, "");
    } else if (row.control) {
      EXPECT_EQ(full.stderr_bytes, told);
    } else {
      // The run's diagnostic line first, then the one line about standard output.
      EXPECT_TRUE(full.stderr_bytes.starts_with("kestrune: error: ")) << full.stderr_bytes;
      EXPECT_TRUE(full.stderr_bytes.ends_with(told)) << full.stderr_bytes;
      EXPECT_EQ(full.stderr_bytes.find("write error"), full.stderr_bytes.rfind("write error"));
    }
    if (row.sorts) {
      TempFolder twin;
      board_for(twin, row);
      const test::ShellRun on_file = run(twin, row, "");
      EXPECT_EQ(on_file.stdout_bytes.empty(), !row.told) << "told only of bytes not taken";
      EXPECT_EQ(snapshot(board), snapshot(twin)) << "the same files as after a normal run";
      if (row.control) {
        EXPECT_EQ(board.read("area/files.bbs"), kSorted);
      }
    } else {
      EXPECT_EQ(snapshot(board), before);
    }
  }
}

TEST(CommandLineE2e, UnixLineEndsAreWarnedAboutOrWithTheOptionSorted) {
  const std::string unix_listing = "ZIP.EXE  x\nARC.EXE  y\n";
  const std::string warning =
      "kestrune: warning: c:\\area\\files.bbs: 2 lines end in LF without CR (the first is "
      "line 1), so each runs together with the line after it and is not sorted; convert it "
      "to CR LF line ends once (unix2dos, of the Debian package dos2unix) or run kestrune "
      "--lf-ends-lines\n";

  TempFolder warned;
  warned.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  warned.write("area/files.bbs", unix_listing);
  const auto by_default = run_binary(warned.path());
  EXPECT_EQ(by_default.exit_code, 0);
  EXPECT_EQ(by_default.stderr_bytes, warning);
  EXPECT_EQ(printable(warned.read("area/files.bbs")), printable(unix_listing + "\r\n"));
  EXPECT_EQ(warned.read("area/files.bak"), unix_listing);

  TempFolder sorted;
  sorted.write("opus/kestrune.ctl", "c:\\area\\\n");
  sorted.write("area/files.bbs", unix_listing);
  const auto with_option = run_binary(sorted.path(), {}, {"--lf-ends-lines"});
  EXPECT_EQ(with_option.exit_code, 0);
  EXPECT_EQ(with_option.stderr_bytes, "");
  EXPECT_EQ(printable(sorted.read("area/files.bbs")), printable(kSorted));
  EXPECT_EQ(sorted.read("area/files.bak"), unix_listing);
  EXPECT_EQ(printable(with_option.stdout_bytes), printable(by_default.stdout_bytes))
      << "the same screen text";
}

}  // namespace
}  // namespace kestrune
