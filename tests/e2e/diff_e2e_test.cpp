// --diff on the built program: what a run would write, as a unified diff that patch
// turns into the run's bytes exactly; the summary lines on standard error, and the
// board untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;
using test::TempFolder;

// Applies the diff to a copy of the listing with patch --binary; the patched bytes.
std::string patched(const std::string& listing, const std::string& diff, bool exists = true) {
  TempFolder scratch;
  if (exists) scratch.write("files.bbs", listing);
  scratch.write("one-area.diff", diff);
  const std::string command = "cd " + test::quoted(scratch.path().string()) +
                              " && patch --binary --quiet files.bbs < one-area.diff";
  EXPECT_EQ(std::system(command.c_str()), 0) << diff;
  return scratch.exists("files.bbs") ? scratch.read("files.bbs") : "(none)";
}

TEST(DiffE2e, PatchTurnsEachListingIntoWhatARunWrites) {
  const std::string more(13, ' ');
  struct Row {
    const char* what;
    std::string listing;
  };
  const std::vector<Row> rows = {
      {"reordered entries", "ZIP.EXE  z\r\nMID.EXE  m\r\nARC.EXE  a\r\n"},
      {"headers moved up", "ARC.EXE  a\r\n second header\r\nZIP.EXE  z\r\n third\r\n"},
      {"continuation lines", " head\r\nZIP.EXE  z\r\n" + more + "z goes on\r\n" + more +
                                 "and on\r\nARC.EXE  a\r\n" + more + "a goes on\r\n"},
      {"no final CR LF", "ZIP.EXE  z\r\nARC.EXE  a"},
      {"in order, no final CR LF", "ARC.EXE  a\r\nZIP.EXE  z"},
      {"a Ctrl-Z tail", "ZIP.EXE  z\r\nARC.EXE  a\r\n\x1a old text\r\nmore"},
      {"lines ending in CR alone", "B.ZIP  b\rA.ZIP  a\r"},
      {"LF-only line ends", "ZIP.EXE  z\nARC.EXE  a\n"},
      {"many entries, far apart",
       [] {
         std::string l;
         for (int i = 0; i < 400; ++i)
           l += "F" + std::to_string((i * 7919) % 1000) + ".ZIP  entry " + std::to_string(i) +
                "\r\n" + (i % 3 == 0 ? std::string(13, ' ') + "more\r\n" : "");
         return l;
       }()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", row.listing);
    const auto before = test::files_and_inodes(board);
    const auto diff = test::run_on_board(board, "--diff");
    EXPECT_EQ(diff.exit_code, 1);
    EXPECT_TRUE(
        diff.stdout_bytes.starts_with("kestrune area c:\\area\\ (c:\\area\\files.bbs)\n"
                                      "--- a/area/files.bbs\n+++ b/area/files.bbs\n@@ "))
        << diff.stdout_bytes;
    EXPECT_TRUE(diff.stderr_bytes.starts_with("c:\\area\\: ")) << diff.stderr_bytes;
    EXPECT_EQ(test::files_and_inodes(board), before) << "the diff touched the board";
    EXPECT_EQ(test::run_on_board(board, "--check --diff").stdout_bytes, diff.stdout_bytes);

    const std::string result = patched(row.listing, diff.stdout_bytes);
    EXPECT_EQ(test::run_on_board(board, "").exit_code, 0);
    EXPECT_EQ(result, board.read("area/files.bbs")) << "patch does not give the run's bytes";
  }
}

TEST(DiffE2e, ABoardOfSeveralAreasOneDiffEachAndNoneWhereNothingChanges) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\\\r\nc:\\three\\\r\n");
  board.write("one/files.bbs", "A.ZIP  a\r\nB.ZIP  b\r\n");
  board.write("two/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
  board.write("three/files.bak", "D.ZIP  d\r\nC.ZIP  c\r\n");
  const auto diff = test::run_on_board(board, "--diff");
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(diff.stdout_bytes,
            "kestrune area c:\\two\\ (c:\\two\\files.bbs)\n"
            "--- a/two/files.bbs\n+++ b/two/files.bbs\n@@ -1,2 +1,2 @@\n"
            "-B.ZIP  b\r\n A.ZIP  a\r\n+B.ZIP  b\r\n"
            "kestrune area c:\\three\\ (c:\\three\\files.bbs)\n"
            "--- /dev/null\n+++ b/three/files.bbs\n@@ -0,0 +1,2 @@\n"
            "+C.ZIP  c\r\n+D.ZIP  d\r\n");
  EXPECT_EQ(diff.stderr_bytes,
            "c:\\one\\: sorted (2 entries)\n"
            "c:\\two\\: would reorder 2 entries (2 entries in all)\n"
            "c:\\three\\: backup only: a run writes files.bbs anew from files.bak and would "
            "reorder 2 entries\n"
            "c:\\opus\\kestrune.ctl: 3 areas: 1 sorted already, 1 to reorder, 1 to rewrite, 0 "
            "would fail, 0 not reached; 6 entries in all\n");
  // The new listing of an area with its backup alone: patch makes it.
  const std::string made =
      patched("", diff.stdout_bytes.substr(diff.stdout_bytes.find("--- /dev/null")), false);
  test::run_on_board(board, "");
  EXPECT_EQ(made, board.read("three/files.bbs"));

  // Sorted now: an empty diff and status 0; --quiet leaves the summary out.
  const auto sorted = test::run_on_board(board, "--diff --quiet");
  EXPECT_EQ(sorted.exit_code, 0);
  EXPECT_EQ(sorted.stdout_bytes, "");
  EXPECT_EQ(sorted.stderr_bytes, "");
}

TEST(DiffE2e, AListingHoldingNulBytesIsNamedAsDiffNamesBinaryFiles) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", "ZIP.EXE  z\0\r\nARC.EXE  a\r\n"s);
  const auto diff = test::run_on_board(board, "--diff");
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(diff.stdout_bytes,
            "kestrune area c:\\area\\ (c:\\area\\files.bbs)\n"
            "Binary files a/area/files.bbs and b/area/files.bbs differ\n");
}

TEST(DiffE2e, AnAreaWhereARunWouldFailHasNoDiffAndStatusTwo) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\gone\\\r\nc:\\two\\\r\n");
  board.write("one/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
  board.write("two/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
  const auto diff = test::run_on_board(board, "--diff");
  EXPECT_EQ(diff.exit_code, 2);
  EXPECT_EQ(diff.stdout_bytes.find("gone"), std::string::npos) << "a diff of the failing area";
  EXPECT_TRUE(diff.stdout_bytes.starts_with("kestrune area c:\\one\\ (c:\\one\\files.bbs)\n"));
  // The area after it on its own: what a run with -k would write there.
  EXPECT_NE(diff.stdout_bytes.find("kestrune area c:\\two\\ (c:\\two\\files.bbs)\n"),
            std::string::npos);
  EXPECT_NE(diff.stderr_bytes.find("c:\\two\\: would reorder 2 entries (2 entries in all); a run "
                                   "without -k would not reach it"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrune
