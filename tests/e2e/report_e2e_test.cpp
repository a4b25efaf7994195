// The built program's error reports, with standard output redirected to a file:
// the exact report line, no key prompt, and exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"
#include "support/oracles/banner_lines.h"

namespace kestrune {
namespace {

using test::kAuthorLine;
using test::kBoardLine;
using test::kSysopLine;
using test::kTitleLine;
using test::printable;
using test::run_binary;
using test::TempFolder;

// Each test lays out a board in a temporary folder, runs the program on it once and then compares
// the whole output, the exit code and the files that are left. The expected output starts with
// banner(), which joins the four shared banner lines, each with CR LF. After it comes either
// report(), for a run that stops at a failing step, or the progress and completion lines. The
// board must be complete before run_binary, since the file checks read what the run left behind.
std::string banner() {
  std::string out;
  for (std::string_view line : {kTitleLine, kAuthorLine, kSysopLine, kBoardLine}) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string report(const std::string& message, Address address) {
  return test::report_bytes(message, address);
}

TEST(ReportE2e, MissingFolderOfTheControlFile) {
  // The opening has the lower address of the two steps: a missing folder stops the run there, not
  // at the later end-of-file test.
  static_assert(at::OpenControlFile < at::ControlEndOfFile);
  TempFolder board;
  board.write("bbs/files.bbs", "A.ZIP  x\r\n");
  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(printable(result.stdout_bytes),
            printable(banner() + report("Path not found", at::OpenControlFile)));
  // The failed opening must not create the opus folder.
  EXPECT_EQ(board.list(), std::vector<std::string>{"bbs"});
}

TEST(ReportE2e, ReadOnlyBackupEndsTheRunAtTheDeletion) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\later\\\r\n");
  // The entries are out of order, so a listing that was sorted after all cannot pass for an
  // untouched one.
  const std::string listing = "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
  const std::string backup = "OLD.ZIP  old listing\r\n";
  board.write("area/files.bbs", listing);
  board.write("area/files.bak", backup);
  board.set_read_only("area/files.bak");
  board.write("later/files.bbs", listing);

  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  // No "Sorting" line is expected: the deletion of the backup comes before the area's progress
  // text.
  EXPECT_EQ(printable(result.stdout_bytes),
            printable(banner() + report("Path/File access error", at::DeleteBackup)));
  // The listing keeps its name and its bytes; the backup stays; no later area is handled.
  EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_EQ(board.read("area/files.bbs"), listing);
  EXPECT_EQ(board.read("area/files.bak"), backup);
  EXPECT_EQ(board.list("later"), std::vector<std::string>{"files.bbs"});
}

TEST(ReportE2e, PassedOverMissingFilesEndNormallyWithoutReport) {
  TempFolder board;
  const std::vector<std::string> areas = {"one", "two", "three"};
  std::string control;
  for (const auto& a : areas) {
    control += "c:\\" + a + "\\\r\n";
    // First run: no backup yet, so every deletion fails with 53 and is passed over.
    board.write(a + "/files.bbs", "B.ZIP  " + a + "\r\nA.ZIP  " + a + "\r\n");
  }
  board.write("opus/kestrune.ctl", control);

  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  std::string expected = banner();
  for (const auto& a : areas) {
    // The longest line, for area three, takes 8 + 18 + 10 = 36 columns, so no row of the screen
    // overflows.
    expected += "Sorting c:\\" + a + "\\files.bbs" + std::string(10, ' ') + "\r\n";
  }
  expected += "completed" + std::string(20, ' ') + "\r\n";
  EXPECT_EQ(printable(result.stdout_bytes), printable(expected));
  for (const auto& a : areas) {
    SCOPED_TRACE(a);
    // Each entry carries its area's name, so a listing or backup written to the wrong area fails
    // here.
    EXPECT_EQ(board.read(a + "/files.bak"), "B.ZIP  " + a + "\r\nA.ZIP  " + a + "\r\n");
    EXPECT_EQ(board.read(a + "/files.bbs"), "A.ZIP  " + a + "\r\nB.ZIP  " + a + "\r\n");
  }
}

}  // namespace
}  // namespace kestrune
