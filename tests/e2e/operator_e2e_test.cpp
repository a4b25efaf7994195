// The operator's view of the built program: each pitfall of a board gives its line on
// standard error while standard output and the board stay as they were; the drive
// options equal the variables; --quiet, --verbose and the journal's priorities.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"
#include "support/oracles/banner_lines.h"

namespace kestrune {
namespace {

using test::printable;
using test::quoted;
using test::run_in_shell;
using test::TempFolder;

// The two entries stand in reverse order and end in CRLF, so a successful sort must swap them;
// kSorted holds the same bytes in the order a run leaves behind. Whole files are compared with it,
// so a lost CR or a changed line end fails as well as a wrong order.
const std::string kListing = "ZIP.EXE  x\r\nARC.EXE  y\r\n";
const std::string kSorted = "ARC.EXE  y\r\nZIP.EXE  x\r\n";

// Screen text that comes before a report: each title line closed by CRLF. A run without --quiet
// must give exactly this and then the report, with nothing between or after.
std::string banner() {
  std::string text;
  for (std::string_view line :
       {test::kTitleLine, test::kAuthorLine, test::kSysopLine, test::kBoardLine})
    text += std::string(line) + "\r\n";
  return text;
}

// Every row is run on a fresh board and judged by four things: the exit status, the exact standard
// output, the unchanged files and the lines on standard error. The rows hold "@" instead of the
// board's path because the temporary folder is known only inside the loop.
TEST(OperatorE2e, EachPitfallGivesItsLinesAndLeavesOutputAndBoardAlone) {
  struct Row {
    // Also the key into drive_notes below, so a row renamed here must be renamed there too, or its
    // drive note is no longer checked.
    const char* what;
    std::string control_file;
    std::string setup;                       // shell text before the run; "@" stands for the board
    bool run_in_board = true;                // else in a folder outside it
    std::vector<std::string> stderr_starts;  // each line of standard error begins so
    // Together with the address this makes the report expected on standard output, through
    // test::report_bytes.
    std::string message;
    Address address;
  };
  const std::string area = "c:\\bbs\\utils\\";
  const std::vector<Row> rows = {
      {"LF line ends in the control file",
       area + "\n" + area + "\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: warning: c:\\opus\\kestrune.ctl has lines ending in LF without CR",
        "kestrune: error: Bad file name (1F6B:00B0) deleting c:\\bbs\\utils\\c:\\bbs\\utils\\"
        "files.bak: the area prefix 'c:\\bbs\\utils\\c:\\bbs\\utils\\' holds a colon"},
       "Bad file name",
       at::DeleteBackup},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + area + "\r\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: warning: c:\\opus\\kestrune.ctl begins with a byte-order mark",
        "kestrune: error: Bad file name (1F6B:00B0) deleting \xEF\xBB\xBF" + area +
            "files.bak: the area prefix begins with a byte-order mark"},
       "Bad file name",
       at::DeleteBackup},
      {"no trailing backslash",
       "c:\\bbs\\utils\r\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: warning: c:\\opus\\kestrune.ctl item 1 'c:\\bbs\\utils' does not end in \\",
        "kestrune: error: Bad file name (1F6B:00B0) deleting c:\\bbs\\utilsfiles.bak: the area "
        "prefix 'c:\\bbs\\utils' does not end in \\; write it as c:\\bbs\\utils\\"},
       "Bad file name",
       at::DeleteBackup},
      {"a host path",
       "@/bbs/utils/\r\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: warning: c:\\opus\\kestrune.ctl item 1 '@/bbs/utils/' looks like a host "
        "path; area prefixes are the board's names: write it as c:\\bbs\\utils\\",
        "kestrune: error: Path not found (1F6B:00C0) renaming @/bbs/utils/files.bbs (host @"},
       "Path not found",
       at::RenameListing},
      {"a missing area folder",
       "c:\\bbs\\gone\\\r\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: error: Path not found (1F6B:00C0) renaming c:\\bbs\\gone\\files.bbs (host "
        "@/bbs/gone/files.bbs): no such folder"},
       "Path not found",
       at::RenameListing},
      {"drive C unset, run elsewhere",
       area + "\r\n",
       "",
       false,
       {"kestrune: error: Path not found (1F6B:0070) opening c:\\opus\\kestrune.ctl (host "},
       "Path not found",
       at::OpenControlFile},
      {"drive C set but empty, run elsewhere",
       area + "\r\n",
       "KESTRUNE_DRIVE_C=",
       false,
       {"kestrune: error: Path not found (1F6B:0070) opening c:\\opus\\kestrune.ctl"},
       "Path not found",
       at::OpenControlFile},
      {"a drive that is not mapped",
       "d:\\cd\\\r\n",
       "KESTRUNE_DRIVE_C=@",
       true,
       {"kestrune: error: Path not found (1F6B:00C0) renaming d:\\cd\\files.bbs: no such folder: "
        "create it, or correct or remove the area in the control file; drive D is not mapped: "
        "set KESTRUNE_DRIVE_D to its folder, or give --drive D=DIR"},
       "Path not found",
       at::RenameListing},
      {"a drive whose variable is empty",
       "d:\\cd\\\r\n",
       "KESTRUNE_DRIVE_C=@ KESTRUNE_DRIVE_D=",
       true,
       {"kestrune: error: Path not found (1F6B:00C0) renaming d:\\cd\\files.bbs: no such folder: "
        "create it, or correct or remove the area in the control file; KESTRUNE_DRIVE_D is set "
        "but empty, so there is no drive D: set KESTRUNE_DRIVE_D to its folder, or give "
        "--drive D=DIR"},
       "Path not found",
       at::RenameListing},
      {"drive C no folder",
       area + "\r\n",
       "KESTRUNE_DRIVE_C=@/nowhere",
       true,
       {"kestrune: error: Path not found (1F6B:0070) opening c:\\opus\\kestrune.ctl (host "
        "@/nowhere/opus/kestrune.ctl): no such folder: the control file is opus/kestrune.ctl "
        "in the folder of drive C; KESTRUNE_DRIVE_C=@/nowhere is not a folder"},
       "Path not found",
       at::OpenControlFile},
  };
  // The drive note that ends the line for each way of leaving drive C unmapped.
  const std::vector<std::pair<const char*, const char*>> drive_notes = {
      {"drive C unset, run elsewhere",
       "KESTRUNE_DRIVE_C is not set, so drive C is the working directory "},
      {"drive C set but empty, run elsewhere",
       "KESTRUNE_DRIVE_C is set but empty, so drive C is the working directory "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    TempFolder elsewhere;
    const std::string at_board = board.path().string();
    // Takes the text by value, so the shared row keeps its "@" marks. It searches from the start
    // after each replacement and ends only when no "@" is left, so the board's path must not hold
    // one itself.
    const auto with_board = [&](std::string text) {
      for (std::size_t i; (i = text.find('@')) != std::string::npos;)
        text.replace(i, 1, at_board);
      return text;
    };
    board.write("opus/kestrune.ctl", with_board(row.control_file));
    board.write("bbs/utils/files.bbs", kListing);
    // Taken after the last write and before the run. The inodes matter: a listing renamed away and
    // written anew with the same bytes would pass a comparison of contents alone.
    const auto before = test::files_and_inodes(board);
    // Each assignment of the setup exported, quoted on its own.
    std::string setup;
    // Splits the setup at spaces before "@" is expanded, so a space in the board's path cannot cut
    // an assignment in two. "KESTRUNE_DRIVE_C=@ KESTRUNE_DRIVE_D=" gives two exports, the second
    // with an empty value; an empty setup gives none, and the variable stays unset.
    for (std::size_t start = 0; start < row.setup.size();) {
      std::size_t end = row.setup.find(' ', start);
      if (end == std::string::npos) end = row.setup.size();
      // The closing semicolon is needed, as run_in_shell puts "exec" straight after this text.
      setup += "export " + quoted(with_board(row.setup.substr(start, end - start))) + ";";
      start = end + 1;
    }
    // The folder outside the board is empty, so a run that falls back to the working directory for
    // drive C finds no opus/kestrune.ctl there.
    const test::ShellRun result =
        run_in_shell(row.run_in_board ? board.path() : elsewhere.path(), setup, "");

    // A run that ends with a report still exits with 0, so the failure shows only in the text
    // checked below.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(printable(result.stdout_bytes),
              printable(banner() + test::report_bytes(row.message, row.address)));
    // The maps are compared whole, so a file the run adds or removes, such as a leftover
    // files.bak, fails here too.
    EXPECT_EQ(test::files_and_inodes(board), before) << "the board is untouched";
    std::vector<std::string> lines;
    for (std::size_t start = 0, end;
         (end = result.stderr_bytes.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(result.stderr_bytes.substr(start, end - start));
    // Stops the row when the count differs: an extra line is a failure in itself, and the loop
    // below and lines.back() rely on both lists having the same length.
    ASSERT_EQ(lines.size(), row.stderr_starts.size()) << result.stderr_bytes;
    // Only the beginnings are compared, so a row can stop where the text depends on the run, as at
    // "(host " for a folder outside the board.
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i].starts_with(with_board(row.stderr_starts[i]))) << lines[i];
    // Applies to the rows run outside the board. The note names the working directory, which is
    // known only now, so it cannot stand in the row's own text.
    for (const auto& [what, note] : drive_notes) {
      if (std::string(what) == row.what) {
        EXPECT_NE(lines.back().find(std::string(note) + elsewhere.path().string() +
                                    ": set KESTRUNE_DRIVE_C to the board's folder, or give -C DIR"),
                  std::string::npos)
            << lines.back();
      }
    }
  }
}

TEST(OperatorE2e, DriveOptionsSortTheBoardAsTheVariablesDo) {
  struct Row {
    const char* what;
    std::string setup;
    std::string arguments;
  };
  // The last two rows test precedence. @/nowhere does not exist, so if the variable beat the
  // option, or the earlier option the later one, the control file would not be found. The --drive
  // rows also give the letter once in lower and once in upper case.
  const std::vector<Row> rows = {
      {"the variable", "export KESTRUNE_DRIVE_C=@;", ""},
      {"-C", "", "-C @"},
      {"-CDIR", "", "-C@"},
      {"--board", "", "--board @"},
      {"--board=", "", "--board=@"},
      {"--drive", "", "--drive c=@"},
      {"--drive=", "", "--drive=C=@"},
      {"the option over the variable", "export KESTRUNE_DRIVE_C=@/nowhere;", "-C @"},
      {"the later option", "", "-C @/nowhere --drive C=@"},
  };
  std::string first_stdout;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    TempFolder elsewhere;
    // One area on each of two drives. Drive D is given by the same option in every row, so only
    // the way of naming drive C varies.
    board.write("opus/kestrune.ctl", "c:\\area\\\r\nd:\\cd\\\r\n");
    board.write("area/files.bbs", kListing);
    board.write("disc/cd/files.bbs", kListing);
    // The path goes into the shell line without quotes here, so it must hold no space or other
    // character special to the shell.
    const auto with_board = [&](std::string text) {
      for (std::size_t i; (i = text.find('@')) != std::string::npos;)
        text.replace(i, 1, board.path().string());
      return text;
    };
    // Runs outside the board, so the working directory cannot stand in for a drive C that an
    // option failed to set.
    const auto result = run_in_shell(
        elsewhere.path(), with_board(row.setup),
        with_board(row.arguments) + " " + quoted("--drive=D=" + board.path().string() + "/disc"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(board.read("area/files.bbs"), kSorted);
    EXPECT_EQ(board.read("disc/cd/files.bbs"), kSorted);
    // The first row, which uses the variable, sets the standard, and the later rows must print the
    // same bytes.
    if (first_stdout.empty()) first_stdout = result.stdout_bytes;
    EXPECT_EQ(result.stdout_bytes, first_stdout);
  }
}

// Three runs share one board and their order matters: the quiet run sorts area a, so the verbose
// run finds both areas sorted already, and the last run meets a missing area b.
TEST(OperatorE2e, QuietKeepsOnlyTheReportAndVerboseTellsEachArea) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\a\\\r\nc:\\b\\\r\n");
  board.write("a/files.bbs", kListing);
  // The line that begins with a space is counted as a header and not as an entry, hence 2 entries
  // and 1 header line below, and 4 entries in all.
  board.write("b/files.bbs", " header\r\n" + kSorted);
  const auto quiet = run_in_shell(
      board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";", "--quiet");
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.stdout_bytes, "") << "no screen text";
  EXPECT_EQ(quiet.stderr_bytes, "");
  // Shows that the silent run did its work and did not merely end early.
  EXPECT_EQ(board.read("a/files.bbs"), kSorted);

  const auto verbose = run_in_shell(
      board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";", "--verbose");
  EXPECT_NE(verbose.stdout_bytes.find("completed"), std::string::npos) << "the screen as always";
  // The program's lines are expected to name the resolved path, which differs from board.path()
  // when the temporary folder is reached through a symbolic link.
  const std::string host = std::filesystem::canonical(board.path()).string();
  const std::vector<std::string> starts = {
      "kestrune: c:\\a\\ (host " + host +
          "/a/files.bbs): 2 entries, 0 header lines, order "
          "unchanged, ",
      "kestrune: c:\\b\\ (host " + host +
          "/b/files.bbs): 2 entries, 1 header line, order "
          "unchanged, ",
      "kestrune: 2 areas: 2 sorted already, 0 reordered, 0 failed, 0 left changing, 0 not "
      "reached; 4 entries in all, ",
  };
  // First a dated line, so that a log of the nightly runs reads as a history.
  const std::regex dated(
      "kestrune: 20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
      "UTC: run on the board in " +
      host + "\n[\\s\\S]*");
  // regex_match must cover the whole text, so the pattern ends in [\s\S]*, which unlike a dot also
  // crosses line ends.
  EXPECT_TRUE(std::regex_match(verbose.stderr_bytes, dated)) << verbose.stderr_bytes;
  // Skips the dated line; from here each expected line must follow the one before it directly.
  std::size_t start = verbose.stderr_bytes.find('\n') + 1;
  for (const std::string& expected : starts) {
    const std::size_t end = verbose.stderr_bytes.find('\n', start);
    ASSERT_NE(end, std::string::npos) << verbose.stderr_bytes;
    EXPECT_TRUE(verbose.stderr_bytes.substr(start, end - start).starts_with(expected))
        << verbose.stderr_bytes.substr(start, end - start);
    // The time taken changes from run to run, so only its unit is checked.
    EXPECT_TRUE(verbose.stderr_bytes.substr(start, end - start).ends_with(" ms"));
    start = end + 1;
  }
  // Nothing may follow the summary line.
  EXPECT_EQ(start, verbose.stderr_bytes.size());

  // A quiet run that ends with a report still writes the report, and its diagnostic.
  std::filesystem::remove_all(board.path() / "b");
  const auto reported = run_in_shell(
      board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";", "--quiet");
  // No banner comes before the report here, unlike in the first test: --quiet drops the screen
  // text and keeps the report.
  EXPECT_EQ(printable(reported.stdout_bytes),
            printable(test::report_bytes("Path not found", at::RenameListing)));
  EXPECT_TRUE(reported.stderr_bytes.starts_with("kestrune: error: Path not found (1F6B:00C0)"));
}

TEST(OperatorE2e, UnderTheJournalEachLineCarriesItsPriority) {
  TempFolder board;
  // The missing final backslash draws a warning and then an error in one run, and --verbose adds
  // the informational lines, so all three priorities appear.
  board.write("opus/kestrune.ctl", "c:\\games\r\n");
  // JOURNAL_STREAM takes the form device:inode, and stat prints that pair for the file receiving
  // standard error. run_in_shell sets $ERR before this text runs and opens the file for appending,
  // so the inode stays the same.
  const std::string setup = "export KESTRUNE_DRIVE_C=" + quoted(board.path()) +
                            "; export JOURNAL_STREAM=$(stat -c %d:%i \"$ERR\");";
  const auto journal = run_in_shell(board.path(), setup, "--verbose");
  EXPECT_TRUE(journal.stderr_bytes.starts_with("<6>kestrune: 20")) << journal.stderr_bytes;
  // The newline in the pattern proves that the priority stands at the start of its line.
  EXPECT_NE(journal.stderr_bytes.find("\n<4>kestrune: warning: "), std::string::npos);
  EXPECT_NE(journal.stderr_bytes.find("\n<3>kestrune: error: Bad file name (1F6B:00B0)"),
            std::string::npos);
  EXPECT_NE(journal.stderr_bytes.find("\n<6>kestrune: 1 area: 0 sorted already, 0 reordered, 1 "
                                      "failed, 0 left changing, 0 not reached"),
            std::string::npos);

  // A JOURNAL_STREAM that is not standard error is someone else's: no prefixes.
  const auto other = run_in_shell(
      board.path(),
      "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + "; export JOURNAL_STREAM=1:1;", "");
  // Without --verbose there is no dated line, so the warning comes first.
  EXPECT_TRUE(other.stderr_bytes.starts_with("kestrune: warning: ")) << other.stderr_bytes;
  EXPECT_EQ(other.stderr_bytes.find('<'), std::string::npos);
}

}  // namespace
}  // namespace kestrune
