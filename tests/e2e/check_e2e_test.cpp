// --check on the built program: one line per area saying what a run would do, the
// exit status that sums them up, and not a byte, name or inode of the board changed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::quoted;
using test::run_in_shell;
using test::TempFolder;

const std::string kUnsorted = " header\r\nZIP.EXE  x\r\nARC.EXE  y\r\n";
const std::string kSorted = " header\r\nARC.EXE  y\r\nZIP.EXE  x\r\n";

test::ShellRun check(const TempFolder& board, const std::string& arguments = "--check") {
  return run_in_shell(board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";",
                      arguments);
}

TEST(CheckE2e, EachAreaGetsItsLineAndNothingIsTouched) {
  struct Row {
    const char* what;
    std::function<void(const TempFolder&)> make_area;  // the area c:\area\ of the board
    std::string line;  // after "c:\area\: "; "@" stands for the board's host folder
    int exit_code;
  };
  const std::vector<Row> rows = {
      {"a sorted area", [](const TempFolder& b) { b.write("area/files.bbs", kSorted); },
       "sorted (2 entries)", 0},
      {"an unsorted area", [](const TempFolder& b) { b.write("area/files.bbs", kUnsorted); },
       "would reorder 2 entries (2 entries in all)", 1},
      {"a header after the entries",
       [](const TempFolder& b) { b.write("area/files.bbs", "ARC.EXE  y\r\n late\r\n"); },
       "would move 1 header line to the top (1 entry in all)", 1},
      {"lines ending in CR alone",
       [](const TempFolder& b) { b.write("area/files.bbs", " header\rARC.EXE  y\r"); },
       "in order, but a run would rewrite it: lines that do not end in CR LF, NUL bytes or "
       "text after a Ctrl-Z",
       1},
      {"an LF-only listing",
       [](const TempFolder& b) { b.write("area/files.bbs", "ZIP.EXE  x\nARC.EXE  y\n"); },
       "LF-only line ends: its lines run together and are not sorted; convert it to CR LF "
       "(e.g. unix2dos) or run kestrune --lf-ends-lines",
       1},
      {"a backup only", [](const TempFolder& b) { b.write("area/files.bak", kSorted); },
       "backup only: a run writes files.bbs anew from files.bak", 1},
      {"no listing", [](const TempFolder& b) { b.make_folder("area"); },
       "no listing (neither files.bbs nor files.bak): a run would end with Bad file name or "
       "number (1F6B:0120) reading c:\\area\\files.bak (host @/area/files.bak)",
       2},
      {"a missing folder", [](const TempFolder&) {},
       "missing folder (host @/area): a run would end with Path not found", 2},
      {"a read-only backup",
       [](const TempFolder& b) {
         b.write("area/files.bbs", kSorted);
         b.write("area/files.bak", kSorted);
         b.set_read_only("area/files.bak");
       },
       "a run would end with Path/File access error (1F6B:00B0) deleting c:\\area\\files.bak "
       "(host @/area/files.bak): files.bak is read-only",
       2},
      {"a folder named files.bak",
       [](const TempFolder& b) {
         b.write("area/files.bbs", kSorted);
         b.make_folder("area/files.bak");
       },
       "a run would end with File already exists (1F6B:00C0) renaming c:\\area\\files.bbs", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    row.make_area(board);
    const auto before = test::files_and_inodes(board);
    const auto result = check(board);
    std::string line = "c:\\area\\: " + row.line;
    const std::string host = std::filesystem::canonical(board.path()).string();
    for (std::size_t i; (i = line.find('@')) != std::string::npos;)
      line.replace(i, 1, host);
    EXPECT_TRUE(result.stdout_bytes.starts_with(line)) << result.stdout_bytes;
    EXPECT_EQ(std::count(result.stdout_bytes.begin(), result.stdout_bytes.end(), '\n'), 1);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(test::files_and_inodes(board), before) << "the check touched the board";
  }
}

// The exit status as diff and cmp have it: 0 when a run would change nothing, 1 when
// it would change a listing and fail nowhere, 2 when it would end with an error report
// somewhere or the check cannot tell. --quiet changes the lines, never the status.
TEST(CheckE2e, TheExitStatusSaysNothingToDoWorkToDoOrTrouble) {
  using Area = std::function<void(const TempFolder&, const std::string& folder)>;
  const Area sorted = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kSorted);
  };
  const Area unsorted = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kUnsorted);
  };
  const Area missing = [](const TempFolder&, const std::string&) {};
  const Area read_only_backup = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kSorted);
    b.write(f + "/files.bak", kSorted);
    b.set_read_only(f + "/files.bak");
  };
  enum class Control { Read, Missing, Busy };
  struct Row {
    const char* what;
    std::vector<Area> areas;  // c:\a1\, c:\a2\, ... in the control file's order
    Control control;
    int exit_code;
  };
  const std::vector<Row> rows = {
      {"every area sorted", {sorted, sorted, sorted}, Control::Read, 0},
      {"one area to reorder", {sorted, unsorted, sorted}, Control::Read, 1},
      {"every area to reorder", {unsorted, unsorted}, Control::Read, 1},
      {"a missing folder", {sorted, missing, sorted}, Control::Read, 2},
      {"a read-only files.bak", {sorted, read_only_backup}, Control::Read, 2},
      {"a reorder, then a missing folder", {unsorted, missing, sorted}, Control::Read, 2},
      {"a read-only files.bak, then a reorder", {read_only_backup, unsorted}, Control::Read, 2},
      {"no control file", {sorted}, Control::Missing, 2},
      {"a sorted board a run holds", {sorted, sorted}, Control::Busy, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    std::string control;
    for (std::size_t i = 0; i < row.areas.size(); ++i) {
      const std::string folder = "a" + std::to_string(i + 1);
      control += "c:\\" + folder + "\\\r\n";
      row.areas[i](board, folder);
    }
    if (row.control != Control::Missing) board.write("opus/kestrune.ctl", control);
    const int held = row.control == Control::Busy
                         ? open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY)
                         : -1;
    if (row.control == Control::Busy) {
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "as a run holds it";
    }
    const auto before = test::files_and_inodes(board);
    for (const char* arguments : {"--check", "--check --quiet"}) {
      SCOPED_TRACE(arguments);
      const auto result = check(board, arguments);
      EXPECT_EQ(result.exit_code, row.exit_code) << result.stdout_bytes;
      EXPECT_EQ(result.stderr_bytes, "");
    }
    if (held >= 0) close(held);
    EXPECT_EQ(test::files_and_inodes(board), before) << "the check touched the board";
  }
}

TEST(CheckE2e, ABoardSortedByAnotherRunIsNotRead) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kUnsorted);
  const int held = open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "as a run holds it";
  const auto busy = check(board);
  EXPECT_EQ(busy.exit_code, 2);
  EXPECT_EQ(busy.stdout_bytes,
            "c:\\opus\\kestrune.ctl: a kestrune run is sorting the board now; check again when "
            "it has ended\n");
  close(held);
  // Two checks at once do not hold each other off: a shared hold lets the second read.
  const int shared = open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY);
  ASSERT_EQ(flock(shared, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(check(board).exit_code, 1);
  EXPECT_TRUE(check(board).stdout_bytes.starts_with("c:\\area\\: would reorder 2 entries"));
  close(shared);
}

TEST(CheckE2e, ABoardOfManyAreasSumsUpAndQuietShowsOnlyTheWork) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\\\r\nc:\\three\\\r\n");
  for (const char* area : {"one", "two", "three"})
    board.write(std::string(area) + "/files.bbs", kSorted);
  const auto sorted = check(board);
  EXPECT_EQ(sorted.exit_code, 0);
  EXPECT_EQ(sorted.stdout_bytes,
            "c:\\one\\: sorted (2 entries)\nc:\\two\\: sorted (2 entries)\n"
            "c:\\three\\: sorted (2 entries)\n");

  board.write("two/files.bbs", kUnsorted);
  const auto quiet = check(board, "--check --quiet");
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.stdout_bytes, "c:\\two\\: would reorder 2 entries (2 entries in all)\n");

  // What the check said is what a run then does; afterwards the check finds it sorted.
  const auto run = check(board, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(board.read("two/files.bbs"), kSorted);
  EXPECT_EQ(check(board).exit_code, 0);

  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\r\n");
  const auto warned = check(board);
  EXPECT_EQ(warned.exit_code, 2) << "c:\\twofiles.bbs: no listing";
  EXPECT_TRUE(warned.stderr_bytes.starts_with(
      "kestrune: warning: c:\\opus\\kestrune.ctl item 2 'c:\\two' does not end in \\"));

  std::filesystem::remove(board.path() / "opus/kestrune.ctl");
  const auto missing = check(board);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(missing.stdout_bytes.starts_with(
      "c:\\opus\\kestrune.ctl: a run would end with Bad file name or number (1F6B:0080)"))
      << missing.stdout_bytes;

  EXPECT_EQ(check(board, "--check --bogus").exit_code, 2);
}

}  // namespace
}  // namespace kestrune
