// The built program on temporary boards: the exact bytes of the new listings, the
// backups and the redirected screen stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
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
using namespace std::string_literals;

// Each test writes a control file and listings to a temporary board, then calls
// run_and_expect_screen, which runs the program and compares its exit code and output with a
// ScreenStream. That stream is built by chained calls in the order the program prints, and its
// column count decides where extra line ends fall. Afterwards the test reads the area folders to
// see which listing and backup the run left. Failure cases pair a report with the step address at
// which the run must stop.
constexpr std::string_view kControlFile = "opus/kestrune.ctl";

// The redirected screen stream as the console writes it for an 80-column screen:
// a text that does not fit in the rest of the row gets a CR LF before it, and a
// line end is CR LF. Cursor moves write nothing to the stream.
class ScreenStream {
 public:
  // Appends one piece of text as a single console write; the wrap test looks at the whole piece,
  // which is never split. With "Sorting " on the row, 8 columns are used: a path of 72 characters
  // still fits, and one of 73 gets a CR LF before it.
  ScreenStream& text(std::string_view t, bool line_end) {
    const std::size_t before = column_ - 1;
    // A piece longer than the row leaves more than 80 columns used, so that case is tested first:
    // the unsigned kWidth - before would wrap round to a huge number and hide the overflow. At the
    // start of a row no line end is added, however long the text is.
    if (before > 0 && (before > kWidth || t.size() > kWidth - before)) newline();
    bytes_ += t;
    column_ += t.size();
    if (line_end) newline();
    return *this;
  }
  ScreenStream& banner() {
    return text(kTitleLine, true)
        .text(kAuthorLine, true)
        .text(kSysopLine, true)
        .text(kBoardLine, true);
  }
  ScreenStream& progress(std::string_view listing_path) {
    // Three separate pieces, since each has its own wrap test. After a path of 65 characters 73
    // columns are used, so the ten spaces move to the next row; one joined string would break
    // elsewhere.
    return text("Sorting ", false).text(listing_path, false).text(std::string(10, ' '), true);
  }
  ScreenStream& completed() { return text("completed", false).text(std::string(20, ' '), true); }
  // The error report: CR LF, the report line, CR LF, written as it stands.
  ScreenStream& report(std::string_view message, Address address) {
    // The column is not updated here, so a report has to be the last piece: text added after it
    // would wrap by an outdated column.
    bytes_ += test::report_bytes(message, address);
    return *this;
  }
  std::string bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kWidth = 80;
  void newline() {
    bytes_ += "\r\n";
    column_ = 1;
  }
  std::string bytes_;
  // Counted from 1 and never 0, because text() subtracts one from this unsigned value.
  std::size_t column_ = 1;
};

// Runs the program on the board and checks that it ended with exit code 0 and
// wrote exactly the expected screen stream.
void run_and_expect_screen(const TempFolder& board, const ScreenStream& expected) {
  const test::BinaryRun run = run_binary(board.path());
  // EXPECT, not ASSERT, so that the caller's file checks still run when the exit code or the
  // screen differs.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(printable(run.stdout_bytes), printable(expected.bytes()));
}

// Thirteen leading spaces make a continuation line, which moves with the entry above it. A header
// line starts with a single space and goes to the top. Defined before the listings below, which
// use it while they are initialised.
const std::string kS13(13, ' ');

// The listing of the area on the program's road: a header, ZIP.EXE with a
// continuation line, ARC.EXE.
const std::string kRoadListing =
    " Utilities area\r\nZIP.EXE  Archiver\r\n" + kS13 + "with more text\r\nARC.EXE  Archiver\r\n";
// ARC.EXE moves ahead of ZIP.EXE, and the continuation line follows ZIP.EXE to the end.
const std::string kRoadSorted =
    " Utilities area\r\nARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n" + kS13 + "with more text\r\n";

TEST(RunEndToEnd, FirstRunOfOneAreaSortsTheListingAndKeepsTheBackup) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\util\\\r\n");
  board.write("bbs/util/files.bbs", kRoadListing);

  run_and_expect_screen(board,
                        ScreenStream().banner().progress("c:\\bbs\\util\\files.bbs").completed());
  EXPECT_EQ(board.list("bbs/util"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadSorted));
  EXPECT_EQ(printable(board.read("bbs/util/files.bak")), printable(kRoadListing));
}

TEST(RunEndToEnd, SecondRunWritesTheSameListingAndReplacesTheBackup) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\util\\\r\n");
  board.write("bbs/util/files.bbs", kRoadListing);
  // Held by value: the chained calls return a reference to a temporary that is gone after this
  // statement.
  const ScreenStream screen =
      ScreenStream().banner().progress("c:\\bbs\\util\\files.bbs").completed();

  run_and_expect_screen(board, screen);
  const std::string first_output = board.read("bbs/util/files.bbs");
  // ASSERT, because the second run is judged against these bytes.
  ASSERT_EQ(printable(first_output), printable(kRoadSorted));

  run_and_expect_screen(board, screen);
  EXPECT_EQ(board.list("bbs/util"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(first_output));
  // The backup now holds the sorted listing of the first run; the unsorted original is gone after
  // two runs.
  EXPECT_EQ(printable(board.read("bbs/util/files.bak")), printable(first_output));
}

TEST(RunEndToEnd, EmptyControlFileShowsBannerAndCompletion) {
  TempFolder board;
  board.write(std::string(kControlFile), "");
  run_and_expect_screen(board, ScreenStream().banner().completed());
  EXPECT_EQ(board.list(), (std::vector<std::string>{"opus"}));
}

TEST(RunEndToEnd, MissingControlFileEndsWithReportAtTheEndOfFileTest) {
  TempFolder board;
  // With the folder present the opening does not end the run, and the missing file shows up at the
  // first end-of-file test. Without the folder the run stops at the opening itself.
  board.make_folder("opus");
  run_and_expect_screen(
      board, ScreenStream().banner().report("Bad file name or number", at::ControlEndOfFile));
  EXPECT_EQ(board.list("opus"), std::vector<std::string>{});
}

TEST(RunEndToEnd, AreaWithoutListingGetsAnEmptyListingAndEndsTheRun) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\none\\\r\nc:\\bbs\\util\\\r\n");
  board.make_folder("bbs/none");
  board.write("bbs/util/files.bbs", kRoadListing);

  // A missing backup and a missing listing are both passed over, so the area still gets its
  // progress line. The new listing is created before the reader finds no backup to read, which
  // leaves an empty files.bbs.
  run_and_expect_screen(board, ScreenStream()
                                   .banner()
                                   .progress("c:\\bbs\\none\\files.bbs")
                                   .report("Bad file name or number", at::ReaderEndOfFile));
  EXPECT_EQ(board.list("bbs/none"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(board.read("bbs/none/files.bbs"), "");
  // The later area is not handled.
  EXPECT_EQ(board.list("bbs/util"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadListing));
}

// A run that ended between the renaming and the new listing leaves an area with a
// backup and no listing. The next run keeps that backup, the only copy of the
// listing, writes the listing anew from it and goes on with the next area.
TEST(RunEndToEnd, AreaWithOnlyABackupKeepsItAndGetsItsListingBack) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\lost\\\r\nc:\\bbs\\util\\\r\n");
  board.write("bbs/lost/files.bak", kRoadListing);
  board.write("bbs/util/files.bbs", kRoadListing);

  run_and_expect_screen(board, ScreenStream()
                                   .banner()
                                   .progress("c:\\bbs\\lost\\files.bbs")
                                   .progress("c:\\bbs\\util\\files.bbs")
                                   .completed());
  // Where a listing exists the old backup is replaced; here it must survive byte for byte.
  EXPECT_EQ(printable(board.read("bbs/lost/files.bak")), printable(kRoadListing));
  EXPECT_EQ(printable(board.read("bbs/lost/files.bbs")), printable(kRoadSorted));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadSorted));
}

TEST(RunEndToEnd, SeveralAreasIncludingCommaSeparatedItemsAreSortedInTurn) {
  // Folder name, then the listing before and after the run. In b the header from the middle goes
  // to the top and X.ARC passes Y.ARC, while y2 stays with Y.ARC although a header followed it.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> areas = {
      {"a", {"B.ZIP b\r\nA.ZIP a\r\n", "A.ZIP a\r\nB.ZIP b\r\n"}},
      {"b",
       {"Y.ARC y\r\n" + kS13 + "y2\r\n Header\r\nX.ARC x\r\n",
        " Header\r\nX.ARC x\r\nY.ARC y\r\n" + kS13 + "y2\r\n"}},
      {"c", {"only.txt\r\n", "only.txt\r\n"}},
  };
  // Both forms must yield the same three areas, with a comma ending an item as a line end does.
  // The s suffix keeps the bytes behind the embedded NUL, where a plain literal would end.
  const std::vector<std::pair<std::string, std::string>> control_files = {
      {"CR LF lines", "c:\\bbs\\a\\,c:\\bbs\\b\\\r\nc:\\bbs\\c\\\r\n"},
      // The NUL between the LF and the CR is dropped and the CR ends the item.
      {"LF NUL CR", "c:\\bbs\\a\\,c:\\bbs\\b\\\n\0\rc:\\bbs\\c\\\r\n"s},
  };
  for (const auto& [name, control_file] : control_files) {
    SCOPED_TRACE(name);
    TempFolder board;
    board.write(std::string(kControlFile), control_file);
    ScreenStream screen;
    screen.banner();
    for (const auto& [dir, listing] : areas) {
      board.write("bbs/" + dir + "/files.bbs", listing.first);
      // The progress lines are added in the order of the areas, which must match the order in the
      // control file.
      screen.progress("c:\\bbs\\" + dir + "\\files.bbs");
    }
    run_and_expect_screen(board, screen.completed());
    for (const auto& [dir, listing] : areas) {
      SCOPED_TRACE("area " + dir);
      EXPECT_EQ(printable(board.read("bbs/" + dir + "/files.bbs")), printable(listing.second));
      EXPECT_EQ(printable(board.read("bbs/" + dir + "/files.bak")), printable(listing.first));
    }
  }
}

TEST(RunEndToEnd, LargeListingIsSortedWithContinuationsKept) {
  // Distinct keys in a scrambled order, some with continuation lines, headers
  // scattered among them.
  struct Entry {
    std::string key;
    std::string lines;  // the entry line and its continuation lines, each with CR LF
  };
  std::vector<Entry> entries;
  std::string headers;
  std::string listing;
  const int count = 1500;
  for (int i = 0; i < count; ++i) {
    char name[16];
    // The keys are distinct because 100003 is prime and i stays below it. They come out scrambled:
    // i = 1 gives F07919.ZIP, and i = 13 gives 102947 - 100003 = 2944, so F02944.ZIP.
    std::snprintf(name, sizeof name, "F%05d.ZIP", (i * 7919) % 100003);
    Entry e{name, std::string(name) + "  " + std::string(60, static_cast<char>('a' + i % 26)) +
                      " description\r\n"};
    // An entry such as i = 21 gets both continuation lines, so their order within the entry is
    // tested too.
    if (i % 3 == 0) e.lines += kS13 + "continued line of entry " + std::to_string(i) + "\r\n";
    if (i % 7 == 0) e.lines += kS13 + "second continuation\r\n";
    listing += e.lines;
    entries.push_back(e);
    // Six headers, after entries 0, 250 and so on up to 1250. Each follows a complete entry, so it
    // does not part an entry from its continuation lines, and all keep their order at the top.
    if (i % 250 == 0) {
      const std::string header = " Header " + std::to_string(i) + "\r\n";
      headers += header;
      listing += header;
    }
  }
  // The entry lines alone give at least 1500 * 86 = 129,000 bytes.
  ASSERT_GT(listing.size(), 100'000u);

  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  // Equal keys would leave the expected order open, as std::sort does not keep ties in place. The
  // check needs the sorted vector, where equal keys are neighbours.
  ASSERT_EQ(std::adjacent_find(entries.begin(), entries.end(),
                               [](const Entry& a, const Entry& b) { return a.key == b.key; }),
            entries.end());
  std::string sorted = headers;
  for (const auto& e : entries)
    sorted += e.lines;

  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\big\\\r\n");
  board.write("bbs/big/files.bbs", listing);
  run_and_expect_screen(board,
                        ScreenStream().banner().progress("c:\\bbs\\big\\files.bbs").completed());
  const std::string written = board.read("bbs/big/files.bbs");
  // Sorting moves whole lines that already end in CR LF, so the size must not change.
  EXPECT_EQ(written.size(), listing.size());
  EXPECT_TRUE(written == sorted) << "the new listing differs from the sorted one";
  EXPECT_TRUE(board.read("bbs/big/files.bak") == listing) << "the backup differs";
}

TEST(RunEndToEnd, LineEndsNulAndCtrlZOfTheBackupAreFollowed) {
  struct Row {
    std::string name;
    std::string listing;
    std::string sorted;
  };
  // A CR ends a line, with or without an LF after it, and every line is written back with CR LF. A
  // lone LF is ordinary text, so the LF-only listing is one line and gains a CR LF at its end. A
  // CR straight after an LF is text as well, as in "a\n\rx", unless a NUL stood between them. The
  // literal is split after \x1A because the C of C.EXE would be read as another hex digit.
  const std::vector<Row> rows = {
      {"CR-only line ends", "B.EXE b\r A hdr\rA.EXE a\r", " A hdr\r\nA.EXE a\r\nB.EXE b\r\n"},
      {"LF-only line ends: one line", "B.EXE b\nA.EXE a\n", "B.EXE b\nA.EXE a\n\r\n"},
      {"mixed line ends", "Z.EXE z\r\n A hdr\rB.EXE b\nmore\r\n" + kS13 + "cont\rA.EXE a\n\rx\r\n",
       " A hdr\r\nA.EXE a\n\rx\r\nB.EXE b\nmore\r\n" + kS13 + "cont\r\nZ.EXE z\r\n"},
      {"NUL bytes dropped", "B\0.EXE b\r\n \0hdr\r\nA.EXE\0 a\0\r\n"s,
       " hdr\r\nA.EXE a\r\nB.EXE b\r\n"},
      {"Ctrl-Z ends the listing",
       "B.EXE b\r\nA.EXE a\r\n\x1A"
       "C.EXE after\r\n hdr\r\n",
       "A.EXE a\r\nB.EXE b\r\n"},
      {"last line without a line end", "B.EXE b\r\nA.EXE a", "A.EXE a\r\nB.EXE b\r\n"},
      // A NUL between an LF and a CR is dropped, and the CR ends the line.
      {"LF NUL CR", "\n\0\r"s, "\n\r\n"},
      {"LF NUL CR between two entries", "B\n\0\rA\r\n"s, "A\r\nB\n\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempFolder board;
    board.write(std::string(kControlFile), "c:\\area\\\r\n");
    board.write("area/files.bbs", r.listing);
    run_and_expect_screen(board,
                          ScreenStream().banner().progress("c:\\area\\files.bbs").completed());
    EXPECT_EQ(printable(board.read("area/files.bbs")), printable(r.sorted));
    // Compared with the raw input: the backup still has the NUL bytes and the text after Ctrl-Z
    // that the new listing lacks.
    EXPECT_EQ(printable(board.read("area/files.bak")), printable(r.listing));
  }
}

TEST(RunEndToEnd, ReadOnlyBackupEndsTheRunAndTheListingKeepsItsName) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\util\\\r\n");
  board.write("bbs/util/files.bbs", kRoadListing);
  board.write("bbs/util/files.bak", "old backup\r\n");
  board.set_read_only("bbs/util/files.bak");

  // The deletion fails before the rename and before the progress line, so the listing has not been
  // moved yet.
  run_and_expect_screen(board,
                        ScreenStream().banner().report("Path/File access error", at::DeleteBackup));
  EXPECT_EQ(board.list("bbs/util"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadListing));
  EXPECT_EQ(board.read("bbs/util/files.bak"), "old backup\r\n");
}

TEST(RunEndToEnd, BackupThatIsAFolderEndsTheRunAtTheRename) {
  TempFolder board;
  board.write(std::string(kControlFile), "c:\\bbs\\util\\\r\n");
  board.write("bbs/util/files.bbs", kRoadListing);
  // The deletion step does not end the run for a folder; the rename then finds the name taken.
  board.make_folder("bbs/util/files.bak");

  run_and_expect_screen(board,
                        ScreenStream().banner().report("File already exists", at::RenameListing));
  EXPECT_EQ(board.list("bbs/util"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_TRUE(std::filesystem::is_directory(board.path() / "bbs/util/files.bak"));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadListing));
}

TEST(RunEndToEnd, PrefixWithoutSeparatorIsRejectedBeforeItsAreaIsTouched) {
  TempFolder board;
  // The middle item lacks its closing backslash, and a valid area stands on each side of it to
  // show which ones are handled.
  board.write(std::string(kControlFile),
              "c:\\bbs\\util\\\r\nc:\\bbs\\games\r\nc:\\bbs\\last\\\r\n");
  board.write("bbs/util/files.bbs", kRoadListing);
  board.write("bbs/games/files.bbs", "B.EXE b\r\nA.EXE a\r\n");
  board.write("bbs/last/files.bbs", "B.EXE b\r\nA.EXE a\r\n");

  run_and_expect_screen(board, ScreenStream()
                                   .banner()
                                   .progress("c:\\bbs\\util\\files.bbs")
                                   .report("Bad file name", at::DeleteBackup));
  EXPECT_EQ(printable(board.read("bbs/util/files.bbs")), printable(kRoadSorted));
  // File names are joined straight to the prefix, so a stray file such as gamesfiles.bak would
  // turn up in this folder.
  EXPECT_EQ(board.list("bbs"), (std::vector<std::string>{"games", "last", "util"}));
  for (const std::string dir : {"bbs/games", "bbs/last"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(board.list(dir), std::vector<std::string>{"files.bbs"});
    EXPECT_EQ(board.read(dir + "/files.bbs"), "B.EXE b\r\nA.EXE a\r\n");
  }
}

TEST(RunEndToEnd, UpperCaseBoardKeepsUpperCaseNames) {
  TempFolder board;
  // The control file holds lower-case paths, so both the folders and the files must be found
  // regardless of case.
  board.write("OPUS/KESTRUNE.CTL", "c:\\bbs\\util\\\r\n");
  board.write("BBS/UTIL/FILES.BBS", kRoadListing);

  run_and_expect_screen(board,
                        ScreenStream().banner().progress("c:\\bbs\\util\\files.bbs").completed());
  // FILES.BAK did not exist before the run: the new name takes the upper case of the listing,
  // while the screen shows files.bbs in lower case.
  EXPECT_EQ(board.list("BBS/UTIL"), (std::vector<std::string>{"FILES.BAK", "FILES.BBS"}));
  EXPECT_EQ(printable(board.read("BBS/UTIL/FILES.BBS")), printable(kRoadSorted));
  EXPECT_EQ(printable(board.read("BBS/UTIL/FILES.BAK")), printable(kRoadListing));
}

}  // namespace
}  // namespace kestrune
