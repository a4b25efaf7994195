// The listing reader on real files: a backup on channel 2, the new listing on
// channel 3, and what ends up in the EntryTable and in the new listing.
#include "listing/listing_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "order/entry_table.h"
#include "platform/bytes.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;
using namespace std::string_literals;

// The text holds the entry's line and its continuation lines, joined by CR LF but without the last
// line end; the key is the part of the first line by which the entry is sorted.
struct Entry {
  std::string text;
  std::string key;
};

// Owns copies of everything, so it stays valid after the channels are closed and when the table is
// used for another listing.
struct ReadResult {
  std::vector<Entry> entries;
  std::string written;  // the bytes of the new listing
};

// Opens the board's files.bak on channel 2 and files.bbs on channel 3, reads the
// listing into the table, closes both channels and collects what came out.
ReadResult read_backup(const TempFolder& board, BoardRuntime& b, EntryTable& table) {
  open_channel(b.rt.channels, "files.bak", 2, -1, 1);
  open_channel(b.rt.channels, "files.bbs", 3, -1, 2);
  read_listing(b.rt, 2, 3, table);
  // The texts may lie in the backup's view, which goes with its channel.
  ReadResult result;
  for (std::size_t i = 0; i < table.count(); ++i) {
    result.entries.push_back({std::string(table.text(i)), std::string(table.key(i))});
  }
  // The new listing is read back only after its channel is closed, so the comparison is with the
  // finished file.
  close_channels(b.rt.channels, {2, 3});
  result.written = board.read("files.bbs");
  return result;
}

// One listing and what the reader makes of it: the entries in reading order, since nothing is
// sorted yet, and the lines that went straight to the new listing.
struct ReaderCase {
  std::string name;
  std::string backup;
  std::vector<Entry> entries;
  std::string written;
};

// The leading spaces decide what a line is. With none it starts an entry, with 1 to 12 it is
// passed through, and with 13 or more it continues the entry before it. So " header" goes to
// channel 3 at once, while 13 spaces and "more" after it still join A.EXE, the last entry read.
// Only when no entry has been read yet is a continuation line passed through as well.
TEST(ListingReader, SortsLinesIntoEntriesContinuationsAndPassThroughLines) {
  const std::string s13(13, ' ');
  // CR ends a line and LF alone does not. In the LF-only case "B.EXE b", LF, "A.EXE a", LF is
  // therefore one line: its key stops at the first space, giving B.EXE, and both LFs stay in the
  // text.
  const std::vector<ReaderCase> cases = {
      {"empty backup", "", {}, ""},
      {"empty line is an entry with an empty key",
       "B.EXE b\r\n\r\nA.EXE a\r\n",
       {{"B.EXE b", "B.EXE"}, {"", ""}, {"A.EXE a", "A.EXE"}},
       ""},
      {"TAB-led line is an entry with an empty key",
       "\tTabbed entry\r\n",
       {{"\tTabbed entry", ""}},
       ""},
      {"key ends at the first space or TAB, or at the end of the line",
       "ZIP.EXE  Archiver\r\nZIP.EXE\r\nARJ.EXE\tPacker\r\n",
       {{"ZIP.EXE  Archiver", "ZIP.EXE"}, {"ZIP.EXE", "ZIP.EXE"}, {"ARJ.EXE\tPacker", "ARJ.EXE"}},
       ""},
      {"13 spaces, with or without text after them, continue the entry",
       "A.EXE a\r\n" + s13 + "\r\n" + s13 + " more\r\n",
       {{"A.EXE a\r\n" + s13 + "\r\n" + s13 + " more", "A.EXE"}},
       ""},
      {"1 to 12 leading spaces make a pass-through line",
       " one\r\n            twelve\r\n            \r\n",
       {},
       " one\r\n            twelve\r\n            \r\n"},
      {"continuation before the first entry is written at once, as a header line",
       s13 + "title\r\nA.EXE a\r\n",
       {{"A.EXE a", "A.EXE"}},
       s13 + "title\r\n"},
      {"continuation after a pass-through line belongs to the entry before it",
       "A.EXE a\r\n header\r\n" + s13 + "more\r\n",
       {{"A.EXE a\r\n" + s13 + "more", "A.EXE"}},
       " header\r\n"},
      {"continuation after a pass-through line with no entry before it stays in its place",
       " header\r\n" + s13 + "title\r\n second\r\nB.EXE b\r\n",
       {{"B.EXE b", "B.EXE"}},
       " header\r\n" + s13 + "title\r\n second\r\n"},
      {"a listing of continuation lines only is all header lines",
       s13 + "one\r\n" + s13 + "\r\n",
       {},
       s13 + "one\r\n" + s13 + "\r\n"},
      {"pass-through lines keep their order and are written at once",
       "B.EXE b\r\n first\r\nA.EXE a\r\n second\r\n",
       {{"B.EXE b", "B.EXE"}, {"A.EXE a", "A.EXE"}},
       " first\r\n second\r\n"},
      {"case is kept",
       "arc.exe lower\r\nARC.EXE upper\r\n",
       {{"arc.exe lower", "arc.exe"}, {"ARC.EXE upper", "ARC.EXE"}},
       ""},
      {"LF-only listing is one line and one entry",
       "B.EXE b\nA.EXE a\n",
       {{"B.EXE b\nA.EXE a\n", "B.EXE"}},
       ""},
      {"CR alone ends a line",
       "B.EXE b\rA.EXE a\r",
       {{"B.EXE b", "B.EXE"}, {"A.EXE a", "A.EXE"}},
       ""},
      {"NUL bytes are dropped", "A\0.EXE a\0a\r\n \0hdr\r\n"s, {{"A.EXE aa", "A.EXE"}}, " hdr\r\n"},
      {"Ctrl-Z ends the listing",
       "A.EXE a\r\n\x1A header\r\nC.EXE c\x1A\r\n",
       {{"A.EXE a", "A.EXE"}},
       ""},
      {"Ctrl-Z inside a line ends it",
       "A.EXE a\r\n hdr\x1Azzz\r\nB.EXE\r\n",
       {{"A.EXE a", "A.EXE"}},
       " hdr\r\n"},
      {"last line without a line end is written with one",
       "A.EXE a\r\n last",
       {{"A.EXE a", "A.EXE"}},
       " last\r\n"},
      {"last entry line without a line end", "A.EXE a", {{"A.EXE a", "A.EXE"}}, ""},
  };

  // Each case has a board and a table of its own, so no entry or file of one case can reach the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder board;
    board.write("files.bak", c.backup);
    BoardRuntime b(board);
    EntryTable table;
    const ReadResult got = read_backup(board, b, table);

    // Has to stop the case when the counts differ, as the loop below uses the index on both lists.
    ASSERT_EQ(got.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE("entry " + std::to_string(i + 1));
      // Both sides go through printable(), so that a failure shows line ends and control bytes
      // legibly.
      EXPECT_EQ(printable(got.entries[i].text), printable(c.entries[i].text));
      EXPECT_EQ(printable(got.entries[i].key), printable(c.entries[i].key));
    }
    EXPECT_EQ(printable(got.written), printable(c.written));
    EXPECT_EQ(b.output.bytes(), "") << "the reader writes nothing to the console";
  }
}

// Uses one runtime and one table for two listings in a row, unlike the cases above, to show that
// the reader itself starts afresh.
TEST(ListingReader, NextListingStartsWithNoEntries) {
  const std::string s13(13, ' ');
  TempFolder board;
  BoardRuntime b(board);
  EntryTable table;

  // Leaves A.EXE as the last entry in the table. If the reader still took it for the current one,
  // the title line of the next listing would be joined to it.
  board.write("files.bak", "B.EXE first listing\r\n" + s13 + "b\r\nA.EXE x\r\n");
  const ReadResult first = read_backup(board, b, table);
  // Two entries from three lines, as the middle one continues B.EXE.
  ASSERT_EQ(first.entries.size(), 2u);

  // Only the keys are emptied between listings, as the writer does.
  table.empty_keys();
  // A continuation line at the start of the next listing joins no entry of the
  // last one.
  board.write("files.bak", s13 + "title\r\nC.EXE second\r\n");
  const ReadResult second = read_backup(board, b, table);
  ASSERT_EQ(second.entries.size(), 1u);
  EXPECT_EQ(second.entries[0].text, "C.EXE second");
  EXPECT_EQ(second.entries[0].key, "C.EXE");
  // With no entry yet in this listing, the title is a header line and goes to the new listing.
  EXPECT_EQ(second.written, s13 + "title\r\n");
}

// The limit holds for the joined text and not for each line: both continuation lines are within it
// by themselves, and the CR LF put between lines counts too.
TEST(ListingReader, EntryTextMayReachTheStringLimitButNotPassIt) {
  const std::string s13(13, ' ');
  // 'A', then CR LF and a continuation of 32000 bytes, then CR LF and one of
  // 762 bytes: 1 + 2 + 32000 + 2 + 762 = 32767 bytes, the longest string.
  const std::string first = s13 + std::string(32000 - 13, 'x');
  // The 13 spaces are part of the 762 bytes, so 749 letters follow them.
  const std::string second = s13 + std::string(762 - 13, 'y');
  const std::string full_text = "A\r\n" + first + "\r\n" + second;
  // Checks the sum before it is relied on: if the limit were another number, neither case below
  // would lie at the edge.
  ASSERT_EQ(full_text.size(), kMaxStringLength);

  {
    SCOPED_TRACE("exactly 32767 bytes");
    TempFolder board;
    // The CR LF at the very end closes the last line and is not part of the text, so the entry
    // still fits.
    board.write("files.bak", "A\r\n" + first + "\r\n" + second + "\r\n");
    BoardRuntime b(board);
    EntryTable table;
    const ReadResult got = read_backup(board, b, table);
    ASSERT_EQ(got.entries.size(), 1u);
    EXPECT_EQ(got.entries[0].text, full_text);
  }
  {
    SCOPED_TRACE("one more continuation line");
    TempFolder board;
    // The added line is 13 spaces only, yet joining it would take 32767 + 2 + 13 = 32782 bytes.
    // B.EXE after it shows whether the reader stops: were it read, the table would hold two
    // entries.
    board.write("files.bak", "A\r\n" + first + "\r\n" + second + "\r\n" + s13 + "\r\nB.EXE\r\n");
    BoardRuntime b(board);
    EntryTable table;
    // The steps of read_backup are written out here, because the error would leave that function
    // before it had closed the channels.
    open_channel(b.rt.channels, "files.bak", 2, -1, 1);
    open_channel(b.rt.channels, "files.bbs", 3, -1, 2);
    // Stays 0 if nothing is thrown, so a join that went through fails the comparison below.
    std::uint16_t code = 0;
    try {
      read_listing(b.rt, 2, 3, table);
    } catch (const RunError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, err::kIllegalFunctionCall);
    // The entry keeps the text it had before the failing join, and the reader
    // went no further.
    ASSERT_EQ(table.count(), 1u);
    // Looked at while channel 2 is still open, for the reason given in read_backup.
    EXPECT_EQ(table.text(0), full_text);
    close_channels(b.rt.channels, {2, 3});
  }
}

}  // namespace
}  // namespace kestrune
