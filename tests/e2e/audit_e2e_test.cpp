// --audit on the built program: each area's listing held against its folder, a line
// per finding, the exit status as --check has it, and not a byte, inode or time of
// the board changed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::TempFolder;

// Every name of the board with its modification and change times.
std::map<std::string, std::pair<long, long>> times_of(const TempFolder& board) {
  // The map is ordered by full path, so two snapshots compare equal whatever order the folders are
  // walked in. The board's own folder is not among the keys, as the iterator yields only what lies
  // below it.
  std::map<std::string, std::pair<long, long>> times;
  for (const auto& e : std::filesystem::recursive_directory_iterator(board.path())) {
    struct stat st {};
    // A symbolic link is timed itself rather than the file it points to. The struct starts zeroed,
    // so a name that cannot be read gets times of 0.
    lstat(e.path().c_str(), &st);
    // Seconds and nanoseconds go into one number, so a change within the same second still shows.
    // The time of last access is left out, because reading a listing may move it.
    times[e.path().string()] = {st.st_mtim.tv_sec * 1'000'000'000L + st.st_mtim.tv_nsec,
                                st.st_ctim.tv_sec * 1'000'000'000L + st.st_ctim.tv_nsec};
  }
  return times;
}

TEST(AuditE2e, EachFindingHasItsLine) {
  // Thirteen blanks open a continuation line. The row that uses them has B.ZIP right after the
  // blanks and no such file in the folder, so a finding for B.ZIP would mean the line was taken
  // for an entry.
  const std::string more(13, ' ');
  struct Row {
    const char* what;
    std::string listing;             // the area's files.bbs
    std::vector<std::string> files;  // beside it; a trailing '/' makes a folder
    std::string out;                 // "@" stands for "c:\area\"
    int exit_code;
  };
  // A finding about an entry carries the listing's name and line, and one about a file only the
  // folder. DOOM19S.ZIP on the second line gives files.bbs:2, then a closing line with the count
  // and status 1. An area without findings has one line and status 0.
  const std::vector<Row> rows = {
      {"every entry with its file",
       "A.ZIP  a\r\nB.ZIP  b\r\n",
       {"A.ZIP", "B.ZIP"},
       "@: every entry has its file and every file its entry\n",
       0},
      {"a missing file",
       "A.ZIP  a\r\nDOOM19S.ZIP  d\r\n",
       {"A.ZIP"},
       "@files.bbs:2: DOOM19S.ZIP is listed, but no such file is in @\n"
       "@: 1 entry without its file\n",
       1},
      {"an unlisted file",
       "A.ZIP  a\r\n",
       {"A.ZIP", "QUAKE106.ZIP"},
       "@: QUAKE106.ZIP is in the folder, but no entry names it\n@: 1 file without an entry\n",
       1},
      {"case differences",
       "PRESENT.ZIP  p\r\nlower.zip  l\r\n",
       {"present.zip", "LOWER.ZIP"},
       "@: every entry has its file and every file its entry\n",
       0},
      {"continuation and header lines",
       " header A.ZIP\r\nA.ZIP  a\r\n" + more + "B.ZIP is no entry\r\n\r\n\tTAB line\r\n",
       {"A.ZIP"},
       "@: every entry has its file and every file its entry\n",
       0},
      {"hidden files, folders, no 8.3 name, the listing's own",
       "A.ZIP  a\r\n",
       {"A.ZIP", ".hidden", "SUB/", "a long name.zip", "files.bak"},
       "@: every entry has its file and every file its entry\n",
       0},
      {"a name listed twice",
       "A.ZIP  a\r\nB.ZIP  b\r\na.zip  again\r\n",
       {"A.ZIP", "B.ZIP"},
       "@files.bbs:3: a.zip is listed again (first on line 1)\n@: 1 name listed twice\n",
       1},
      {"a name that can be no file",
       "*.ZIP  all\r\nTOOLONGNAME.ZIP  x\r\n",
       {},
       "@files.bbs:1: *.ZIP is listed, but no such file is in @\n"
       "@files.bbs:2: TOOLONGNAME.ZIP is listed, but no such file is in @\n"
       "@: 2 entries without their file\n",
       1},
  };
  // Each row gets a board of its own, so no file of an earlier row can turn up as unlisted in a
  // later one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", row.listing);
    for (const std::string& name : row.files) {
      if (name.ends_with('/')) {
        board.make_folder("area/" + name);
      } else {
        board.write("area/" + name, "file " + name);
      }
    }
    // Both snapshots come after the last write and before the audit, so whatever differs
    // afterwards is the audit's doing.
    const auto before = test::files_and_inodes(board);
    const auto times = times_of(board);
    const auto result = test::run_on_board(board, "--audit");
    std::string out = row.out;
    // Each pass searches from the start again and ends when no @ is left, which works because the
    // text put in holds none. "@files.bbs:2:" becomes "c:\area\files.bbs:2:".
    for (std::size_t i; (i = out.find('@')) != std::string::npos;)
      out.replace(i, 1, "c:\\area\\");
    EXPECT_EQ(result.stdout_bytes, out);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(test::files_and_inodes(board), before) << "the audit touched the board";
    // The change time is compared as well as the modification time, since a program can set the
    // latter back after a write but not the former.
    EXPECT_EQ(times_of(board), times) << "the audit changed a time";
  }
}

// Three areas cover the three outcomes: one that matches, one whose folder is absent, and one with
// findings. The absent folder stands in the middle to show that the audit goes on to the area
// after it.
TEST(AuditE2e, QuietVerboseAndAreasThatCannotBeRead) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\gone\\\r\nc:\\two\\\r\n");
  board.write("one/files.bbs", "A.ZIP  a\r\nB.ZIP  b\r\n");
  board.write("one/A.ZIP", "a");
  board.write("one/B.ZIP", "b");
  // This area has only a backup, so the entries are read from it and the findings name files.bak
  // instead of files.bbs.
  board.write("two/files.bak", "C.ZIP  c\r\n");
  board.write("two/D.ZIP", "d");
  // The expected line holds the host path with symbolic links resolved, so a temporary folder
  // reached through a link still compares equal.
  const std::string host = std::filesystem::canonical(board.path()).string();
  const std::string gone =
      "c:\\gone\\: missing folder (host " + host + "/gone): a run would end with Path not found\n";
  const auto plain = test::run_on_board(board, "--audit");
  EXPECT_EQ(plain.exit_code, 2);
  EXPECT_EQ(plain.stdout_bytes,
            "c:\\one\\: every entry has its file and every file its entry\n" + gone +
                "c:\\two\\files.bak:1: C.ZIP is listed, but no such file is in c:\\two\\\n"
                "c:\\two\\: D.ZIP is in the folder, but no entry names it\n"
                "c:\\two\\: 1 entry without its file, 1 file without an entry\n"
                "c:\\opus\\kestrune.ctl: 3 areas, 3 entries: 1 with every entry's file and every "
                "file's entry; 1 entry without its file, 1 file without an entry; 1 that a run "
                "could not read\n");
  const auto quiet = test::run_on_board(board, "--audit --quiet");
  EXPECT_EQ(quiet.exit_code, 2);
  EXPECT_EQ(quiet.stdout_bytes,
            gone +
                "c:\\two\\files.bak:1: C.ZIP is listed, but no such file is in c:\\two\\\n"
                "c:\\two\\: D.ZIP is in the folder, but no entry names it\n");
  const auto verbose = test::run_on_board(board, "--audit --verbose");
  EXPECT_NE(verbose.stdout_bytes.find("c:\\one\\: every entry has its file and every file its "
                                      "entry (2 entries, 2 files in the folder)\n"),
            std::string::npos)
      << verbose.stdout_bytes;

  // With only the matching area left in the control file the status falls to 0, so the 2 above
  // came from the other areas.
  board.write("opus/kestrune.ctl", "c:\\one\\\r\n");
  EXPECT_EQ(test::run_on_board(board, "--audit").exit_code, 0);
  EXPECT_EQ(test::run_on_board(board, "--audit --check").exit_code, 2) << "refused";
  std::filesystem::remove(board.path() / "opus/kestrune.ctl");
  EXPECT_EQ(test::run_on_board(board, "--audit").exit_code, 2);
}

}  // namespace
}  // namespace kestrune
