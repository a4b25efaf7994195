// Listing upkeep on the memory platform: the entries --prune leaves out (with their
// continuation lines, duplicates too, names matched without regard to case), a folder
// without files that holds the pruning back, and the entries --add-unlisted adds,
// with a warning for each file that gives no description or cannot be read.
#include "listing/listing_upkeep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stream_console.h"
#include "files/opening_and_closing.h"
#include "listing/listing_output.h"
#include "listing/listing_reader.h"
#include "listing/upload_entries.h"
#include "runtime/runtime.h"
#include "support/doubles/console_doubles.h"
#include "support/doubles/faulty_platform.h"
#include "support/doubles/memory_platform.h"

namespace kestrune {
namespace {

// Serves as two sinks at once: the runtime sends its warnings here and the reader its pass-through
// lines. They are kept in separate lists, so a header line is never taken for a warning.
class Lines final : public Warnings, public ListingLines {
 public:
  // The priority is dropped, so a test that expects no warnings also fails on a note of any other
  // priority.
  void note(Priority, std::string_view line) override { warnings.emplace_back(line); }
  void write_line(std::string_view line) override { headers.emplace_back(line); }
  std::vector<std::string> warnings;
  std::vector<std::string> headers;
};

// Judges a file by its first bytes and not by its name, so a test picks the outcome through the
// contents it stores.
class ByName final : public ArchiveReader {
 public:
  ArchiveDescription description_in(std::span<const std::uint8_t> bytes) override {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // What follows the four bytes of the mark is the description: "DIZ:About NEW.ZIP" gives "About
    // NEW.ZIP".
    if (text.starts_with("DIZ:"))
      return {ArchiveDescription::Outcome::Found, text.substr(4), {}, {}};
    // The last field is the reason, which the warning about the file repeats in brackets.
    if (text.starts_with("EVIL")) return {ArchiveDescription::Outcome::Refused, {}, {}, "a bomb"};
    return {};
  }
};

// In the order folder, backup, listing. The paths are in lower case while the files below are
// stored in upper case, so every test also depends on names matching without regard to case.
const AreaNames kArea{"c:\\bbs\\", "c:\\bbs\\files.bak", "c:\\bbs\\files.bbs"};
const std::string kMore(13, ' ');

// An area of the memory platform whose listing is read, then kept up.
struct Upkept {
  // Stores the listing under the backup's name, as that is the file the reader opens. Each .ZIP
  // gets contents with a description in them and any other file the four bytes "text"; a test may
  // replace them before keep_up().
  Upkept(const std::string& listing, const std::vector<std::string>& files, RunSettings settings)
      : faulty(memory), rt(faulty, console, keyboard, settings, &lines) {
    memory.searches = true;
    memory.files["C:\\BBS\\FILES.BAK"] = listing;
    for (const std::string& file : files)
      memory.files["C:\\BBS\\" + file] = file.ends_with(".ZIP") ? "DIZ:About " + file : "text";
    rt.archives = &archives;
  }
  // The entries after the upkeep, each with its continuation lines.
  std::vector<std::string> keep_up() {
    // Reading comes first, as the upkeep works on the filled table and takes the line numbers of
    // its reports from the positions recorded during the read. The table and positions are not
    // reset here, so each test calls this once for an area.
    open_for_input(rt.channels, kArea.backup_path, 2);
    read_listing(rt, 2, lines, table, &positions);
    upkeep = keep_up_listing(rt, kArea, table, &positions);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < table.count(); ++i)
      texts.emplace_back(table.text(i));
    return texts;
  }

  // The order of the members matters, as they are constructed in it: the runtime is given the
  // platform, console, keyboard and sink and so has to come after them.
  test::MemoryPlatform memory;
  FaultyPlatform faulty;
  test::NullOutput screen;
  StreamConsole console{screen};
  test::FakeKeyboard keyboard;
  Lines lines;
  ByName archives;
  Runtime rt;
  EntryTable table;
  LinePositions positions;
  ListingUpkeep upkeep;
};

TEST(ListingUpkeep, PruneLeavesOutTheEntriesWhoseFileIsGoneWithTheirContinuationLines) {
  const std::string listing =
      " header\r\nA.ZIP  a\r\n" + kMore + "a more\r\nGONE.ZIP  g\r\n" + kMore + "g more\r\n" +
      kMore + "g most\r\na.zip  again\r\n" +
      "GONE.ZIP  twice\r\n\tTAB line\r\n\r\npresent.zip  p\r\n*.ZIP  all\r\n";
  Upkept area(listing, {"A.ZIP", "PRESENT.ZIP", "OTHER.ZIP"}, {.prune = true});
  // The TAB-led and the empty line have an empty key and name no file, so they stay. The entry
  // *.ZIP goes although two listed ZIP files are there: its name is not used as a pattern.
  EXPECT_EQ(area.keep_up(),
            (std::vector<std::string>{"A.ZIP  a\r\n" + kMore + "a more", "a.zip  again",
                                      "\tTAB line", "", "present.zip  p"}));
  ASSERT_EQ(area.upkeep.pruned.size(), 3u);
  EXPECT_EQ(area.upkeep.pruned[0].name, "GONE.ZIP");
  EXPECT_EQ(area.upkeep.pruned[0].line, 4u);
  EXPECT_EQ(area.upkeep.pruned[1].line, 8u);
  EXPECT_EQ(area.upkeep.pruned[2].name, "*.ZIP");
  EXPECT_EQ(area.upkeep.pruned[2].line, 12u);
  EXPECT_TRUE(area.upkeep.added.empty()) << "--prune alone adds nothing";
  EXPECT_EQ(area.upkeep.held_back, 0u);
  EXPECT_TRUE(area.lines.warnings.empty());
  EXPECT_EQ(pruned_line(kArea, area.upkeep.pruned[0]),
            "kestrune: c:\\bbs\\files.bbs:4: GONE.ZIP left out: no such file is in c:\\bbs\\");
}

TEST(ListingUpkeep, AFolderWithoutFilesIsNeverPrunedEmpty) {
  // The backup itself is in the folder, yet the folder counts as holding no file, so the area's
  // own backup does not make pruning allowed.
  Upkept area("A.ZIP  a\r\nB.ZIP  b\r\n" + kMore + "more\r\n", {}, {.prune = true});
  EXPECT_EQ(area.keep_up(),
            (std::vector<std::string>{"A.ZIP  a", "B.ZIP  b\r\n" + kMore + "more"}));
  EXPECT_TRUE(area.upkeep.pruned.empty());
  // Counts entries and not lines: the continuation line of B.ZIP is the third line but adds
  // nothing.
  EXPECT_EQ(area.upkeep.held_back, 2u);
  ASSERT_EQ(area.lines.warnings.size(), 1u);
  EXPECT_EQ(area.lines.warnings[0],
            "kestrune: warning: c:\\bbs\\files.bbs: c:\\bbs\\ holds no file at all, so none of "
            "its 2 entries without their file is left out (is a CD-ROM not mounted, a folder "
            "moved?)");
}

TEST(ListingUpkeep, AddUnlistedAddsAnEntryForEachFileNoEntryNames) {
  // OLD.ZIP has no file and stays all the same, as pruning is off. The entry listed.zip covers the
  // file LISTED.ZIP, which therefore gets no second entry.
  const std::string listing = "OLD.ZIP     10  01-01-90  old\r\nlisted.zip  20  01-01-90  l\r\n";
  Upkept area(listing, {"LISTED.ZIP", "NEW.ZIP", "BAD.ZIP", "NOTE.TXT", "LOCKED.ZIP"},
              {.add_unlisted = true});
  // Replaces the description the constructor stored, so this file is refused.
  area.memory.files["C:\\BBS\\BAD.ZIP"] = "EVIL";
  area.memory.dates["C:\\BBS\\NEW.ZIP"] = {1996, 2, 29};
  // The open of the listing's backup, then one for each file in byte order: BAD.ZIP,
  // LOCKED.ZIP, ...
  area.faulty.add(
      {PlatformCall::OpenFile, 3, PlatformStatus::failed(FailureKind::SharingViolation), {}});
  // The failing third open is LOCKED.ZIP, as LISTED.ZIP comes before it in byte order but has an
  // entry and is not opened. New entries follow the old ones in byte order. NEW.ZIP is 17 bytes
  // long because its stored contents are "DIZ:About NEW.ZIP", and its date is written month, day,
  // year.
  EXPECT_EQ(area.keep_up(),
            (std::vector<std::string>{
                "OLD.ZIP     10  01-01-90  old", "listed.zip  20  01-01-90  l",
                "BAD.ZIP      4  06-01-95  " + std::string(kPlaceholderDescription),
                "NEW.ZIP     17  02-29-96  About NEW.ZIP",
                "NOTE.TXT     4  06-01-95  " + std::string(kPlaceholderDescription)}));
  EXPECT_EQ(area.upkeep.added, (std::vector<std::string>{"BAD.ZIP", "NEW.ZIP", "NOTE.TXT"}));
  EXPECT_TRUE(area.upkeep.pruned.empty()) << "--add-unlisted alone leaves out nothing";
  // The two failures differ in what follows: a refused archive still gets an entry, with the
  // placeholder, while a file that cannot be read gets none. NOTE.TXT gets the placeholder without
  // a warning.
  EXPECT_EQ(area.lines.warnings,
            (std::vector<std::string>{
                "kestrune: warning: c:\\bbs\\BAD.ZIP: no description is taken from it (a bomb); "
                "its entry gets the placeholder description",
                "kestrune: warning: c:\\bbs\\LOCKED.ZIP cannot be read (Permission denied), so no "
                "entry is added for it; it is tried again on the next run"}));
  // Each added entry is an entry of the table, its key its name.
  EXPECT_EQ(area.table.key(3), "NEW.ZIP");
}

TEST(ListingUpkeep, BothTogetherAndNeither) {
  const std::string listing = "GONE.ZIP  g\r\nA.ZIP  a\r\n";
  Upkept both(listing, {"A.ZIP", "B.ZIP"}, {.add_unlisted = true, .prune = true});
  // GONE.ZIP is left out and B.ZIP added in one pass, and the new entry stands after those that
  // were kept.
  EXPECT_EQ(both.keep_up(), (std::vector<std::string>{"A.ZIP  a", "B.ZIP  About B.ZIP"}));
  Upkept neither(listing, {"A.ZIP", "B.ZIP"}, {});
  EXPECT_EQ(neither.keep_up(), (std::vector<std::string>{"GONE.ZIP  g", "A.ZIP  a"}));
  // With neither setting the table is as it was read, though the board has both a missing and an
  // unlisted file.
  EXPECT_FALSE(neither.upkeep.changed());
}

}  // namespace
}  // namespace kestrune
