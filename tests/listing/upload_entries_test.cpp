// The entry added for an unlisted upload: the columns learnt from the listing's own
// entries, the description cleaned and bounded, and the file read through the
// platform (in memory here), its archive's description asked of a reader.
#include "listing/upload_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/listing_line.h"
#include "order/sort_key.h"
#include "support/doubles/memory_platform.h"

namespace kestrune {
namespace {

// The table the reader makes of these lines (header lines left out).
void fill(EntryTable& table, const std::vector<std::string>& lines) {
  // The table must be started before any line is put in it, as layout_of reads what the loop below
  // leaves there.
  table.start_listing();
  for (const std::string& line : lines) {
    const LineKind kind = classify_line(line);
    if (kind == LineKind::Entry) {
      table.add_entry(line);
      // The key length goes to the newest entry, so this has to follow add_entry for the same line
      // and come before the next one.
      table.set_newest_key(sort_key(line).size());
    } else if (kind == LineKind::Continuation && !table.empty()) {
      // A continuation line belongs to the entry just above it. One that comes before the first
      // entry has nothing to extend and is dropped, as header lines are.
      table.extend_newest(line);
    }
  }
}

// Text after these 31 spaces starts in column 31, counted from zero: one left of the descriptions
// in column 32 of the layouts it is used with.
const std::string k31(31, ' ');

TEST(UploadEntries, TheLayoutIsThatOfMostEntries) {
  struct Row {
    const char* what;
    std::vector<std::string> lines;
    ListingLayout layout;
  };
  // Columns count from zero. In the first row TETRIS.ZIP (10), five spaces and 41210 (5) end at
  // 20, as the other two sizes do, so 20 is where sizes end; dates start at 22, descriptions at 32
  // and continuation text at 31. With sizes to the left the number is where they start: 6, 7 and 6
  // give 6. Without continuation lines, that column follows the description when there are size
  // and date columns, and is 13 otherwise. The seventh value counts the spaces after a name when
  // descriptions share no column: they start at 7, 12 and 9, each two past its name.
  const std::vector<Row> rows = {
      {"sizes to the right, dates, continuation lines under the description",
       {"TETRIS.ZIP     41210  05-12-91  Falling blocks", "DOOM19S.ZIP  2193455  02-01-95  DOOM",
        k31 + "Needs a 386.", "CHESS.ZIP      77003  01-15-94  Chess"},
       {true, true, 20, 22, 32, 31}},
      {"sizes to the left",
       {"A.ZIP 1       01-01-90 a", "BB.ZIP 22222  02-02-91 b", "C.ZIP 333     03-03-92 c"},
       {true, false, 6, 14, 23, 23}},
      {"a name too long for the columns counts as its column-mates do",
       {"TELIX322.ZIP 311255  12-01-93  Telix", "BNU170.ZIP    71340  08-01-93  BNU",
        "QMODEM45.ZIP 398551  04-01-92  Qmodem"},
       {true, true, 19, 21, 31, 31}},
      {"names and descriptions alone",
       {"A.ZIP  first", "BB.ZIP second", "C.ZIP  third", std::string(13, ' ') + "more"},
       {false, true, 0, 0, 7, 13}},
      {"too few with columns",
       {"A.ZIP 10 01-01-90 a", "B.ZIP  b", "C.ZIP  c"},
       {false, true, 0, 0, 7, 13}},
      {"no entries at all", {}, {false, true, 0, 0, 0, 13}},
      {"the same spaces after names of any length",
       {"A.ZIP  first", "LONGER.ZIP  second", "MID.ZIP  third"},
       {false, true, 0, 0, 0, 13, 2}},
      {"entries without a name are not counted",
       {"\tmystery", "", "A.ZIP    10  01-01-90  a"},
       {true, true, 11, 13, 23, 23}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EntryTable table;
    fill(table, row.lines);
    EXPECT_EQ(layout_of(table), row.layout);
  }
}

TEST(UploadEntries, ADescriptionIsCleanedAndBounded) {
  // One line more than the ten that are kept, so that the eleventh shows the limit.
  std::string eleven;
  for (int i = 1; i <= 11; ++i)
    eleven += "line " + std::to_string(i) + "\r\n";
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // The order of the steps shows in the long line: cut at 80 bytes it is 79 x and a space, and the
  // space then goes as a trailing one, leaving 79. An escape sequence loses only its control byte,
  // so its printable part "[1m" stays. A line of nothing but spaces counts as empty.
  const std::vector<Row> rows = {
      {"one line", "Hello", {"Hello"}},
      {"CR LF, CR and LF end lines", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a Ctrl-Z ends the text", "a\r\n\x1A garbage", {"a"}},
      {"control bytes go, a TAB becomes a space", "a\x01\x07\x1B[1mb\tc\x7F", {"a[1mb c"}},
      {"CP437 bytes stay", "\xC9\xCD\xBB Caf\x82 \xAE\xAF", {"\xC9\xCD\xBB Caf\x82 \xAE\xAF"}},
      {"trailing spaces go, and the first line's leading ones",
       "   title   \r\n  indented  ",
       {"title", "  indented"}},
      {"empty lines go", "\r\n\r\na\r\n   \r\n\r\nb\r\n\r\n", {"a", "b"}},
      {"at most ten lines",
       eleven,
       {"line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8", "line 9",
        "line 10"}},
      {"a line at most 80 bytes",
       std::string(79, 'x') + " y" + std::string(100, 'z'),
       {std::string(79, 'x')}},
      {"nothing", "", {}},
      {"only control bytes and spaces", "\x01 \x02\r\n \t ", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(description_lines(row.text), row.lines);
  }
}

TEST(UploadEntries, TheEntryTakesTheLayoutsColumns) {
  const ListingLayout right{true, true, 20, 22, 32, 31};
  // NEWTOOL.ZIP is 11 long and runs past column 7, so the size follows after one space, at 12 to
  // 17. That passes column 14 too, and the date comes two spaces later, at 19. The continuation
  // line still keeps to column 23.
  const ListingLayout left{true, false, 7, 14, 23, 23};
  const ListingLayout plain{false, true, 0, 0, 7, 13};
  // The defaults have to give a usable entry: one space after the name, and continuation text in
  // column 13.
  const ListingLayout bare{};
  const Upload tool{"NEWTOOL.ZIP", 12345, {1996, 7, 4}, {"A new tool", "  with two lines"}};
  // Twelve digits cannot end at column 20 after a name of 12, so the columns give way and no digit
  // is cut. The empty description brings in the placeholder, and the year 2001 is written as 01.
  const Upload long_name{"VERYLONG.ZIP", 123456789012, {2001, 12, 31}, {}};
  struct Row {
    const char* what;
    ListingLayout layout;
    Upload upload;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"sizes to the right", right, tool,
       "NEWTOOL.ZIP    12345  07-04-96  A new tool\r\n" + k31 + "  with two lines"},
      {"sizes to the left", left, tool,
       "NEWTOOL.ZIP 12345  07-04-96  A new tool\r\n" + std::string(23, ' ') + "  with two lines"},
      {"no columns", plain, tool,
       "NEWTOOL.ZIP A new tool\r\n" + std::string(13, ' ') + "  with two lines"},
      {"two spaces after the name", ListingLayout{false, true, 0, 0, 0, 13, 2}, tool,
       "NEWTOOL.ZIP  A new tool\r\n" + std::string(13, ' ') + "  with two lines"},
      {"nothing to learn from", bare, tool,
       "NEWTOOL.ZIP A new tool\r\n" + std::string(13, ' ') + "  with two lines"},
      {"too long for its columns, and the placeholder", right, long_name,
       "VERYLONG.ZIP 123456789012  12-31-01  " + std::string(kPlaceholderDescription)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The text has CR LF between its lines and none after the last, so an entry of one line never
    // enters the loop below.
    const std::string text = upload_entry_text(row.layout, row.upload);
    EXPECT_EQ(text, row.text);
    // Each line after the first is a continuation line of the entry.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
      EXPECT_EQ(classify_line(std::string_view(text).substr(at + 2, 13)), LineKind::Continuation);
  }
}

// Answers with what it was given, and notes the bytes it was asked about.
class FakeArchives final : public ArchiveReader {
 public:
  explicit FakeArchives(ArchiveDescription answer) : answer_(std::move(answer)) {}
  ArchiveDescription description_in(std::span<const std::uint8_t> bytes) override {
    // The bytes are copied, so the test can compare them after read_upload has returned, whatever
    // became of the memory behind the span.
    asked.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  ArchiveDescription answer_;
};

TEST(UploadEntries, AnUploadIsReadThroughThePlatform) {
  // Both ways of getting at the file's bytes must give the same upload, each tried on a fresh
  // platform.
  for (const bool views : {false, true}) {
    SCOPED_TRACE(views ? "laid in memory" : "read");
    test::MemoryPlatform platform;
    platform.gives_views = views;
    platform.files["C:\\BBS\\TOOL.ZIP"] = "PK archive bytes";
    platform.dates["C:\\BBS\\TOOL.ZIP"] = {1994, 3, 9};
    FakeArchives found(
        {ArchiveDescription::Outcome::Found, "Tool\r\nsecond\r\n", "FILE_ID.DIZ", {}});
    const UploadRead read = read_upload(platform, &found, "C:\\BBS\\TOOL.ZIP", "TOOL.ZIP");
    EXPECT_TRUE(read.readable);
    EXPECT_EQ(read.upload.name, "TOOL.ZIP");
    // The length of "PK archive bytes", the archive itself and not the description found in it.
    EXPECT_EQ(read.upload.size, 16u);
    EXPECT_EQ(read.upload.date, (DosDate{1994, 3, 9}));
    // The reader's raw answer goes through the same cleaning as description_lines: split at CR LF,
    // with no empty line after the last.
    EXPECT_EQ(read.upload.description, (std::vector<std::string>{"Tool", "second"}));
    // Equality with a list of one also proves that the reader was asked just once.
    EXPECT_EQ(found.asked, std::vector<std::string>{"PK archive bytes"});
    EXPECT_EQ(read.refusal, "");
  }
  test::MemoryPlatform platform;
  platform.files["C:\\BBS\\EVIL.ZIP"] = "PK";
  FakeArchives refused({ArchiveDescription::Outcome::Refused, {}, {}, "it is damaged"});
  const UploadRead evil = read_upload(platform, &refused, "C:\\BBS\\EVIL.ZIP", "EVIL.ZIP");
  // A refused archive is still a readable file: the upload keeps its entry, and the reason is
  // handed back apart from it.
  EXPECT_TRUE(evil.readable);
  EXPECT_TRUE(evil.upload.description.empty()) << "the placeholder";
  EXPECT_EQ(evil.refusal, "it is damaged");

  // Without a reader the file is still read, and the description stays empty as it does for a
  // refusal.
  const UploadRead none = read_upload(platform, nullptr, "C:\\BBS\\EVIL.ZIP", "EVIL.ZIP");
  EXPECT_TRUE(none.readable);
  EXPECT_TRUE(none.upload.description.empty());

  // A file that is not there is the case that makes the upload unreadable, and the status then
  // carries the platform's kind of failure.
  const UploadRead gone = read_upload(platform, &refused, "C:\\BBS\\GONE.ZIP", "GONE.ZIP");
  EXPECT_FALSE(gone.readable);
  EXPECT_EQ(gone.status.kind, FailureKind::FileNotFound);
}

}  // namespace
}  // namespace kestrune
