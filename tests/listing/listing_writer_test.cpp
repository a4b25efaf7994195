// The listing writer: the entries in key order, each text as lines, the keys
// emptied after.
#include "listing/listing_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/opening_and_closing.h"
#include "order/entry_table.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;

TEST(ListingWriter, OrderAndWriteWritesEachTextAsLinesAndEmptiesTheKeys) {
  const std::string s13(13, ' ');
  struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // text, key
    std::string written;
  };
  const std::vector<Row> rows = {
      {"no entries: nothing is written", {}, ""},
      {"one entry", {{"ZIP.EXE  Archiver", "ZIP.EXE"}}, "ZIP.EXE  Archiver\r\n"},
      {"continuation lines come out with their entry",
       {{"ZIP.EXE  Archiver\r\n" + s13 + "more", "ZIP.EXE"}, {"ARC.EXE  Archiver", "ARC.EXE"}},
       "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n" + s13 + "more\r\n"},
      {"empty entry first, then byte order",
       {{"arc.exe x", "arc.exe"}, {"ARC.EXE y", "ARC.EXE"}, {"", ""}, {"\tz", ""}},
       "\r\n\tz\r\nARC.EXE y\r\narc.exe x\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempFolder board;
    BoardRuntime b(board);
    EntryTable table;
    table.start_listing();
    for (const auto& [text, key] : r.entries) {
      table.add_entry(text);
      table.set_newest_key(key.size());
    }

    open_channel(b.rt.channels, "files.bbs", 3, -1, 2);
    order_and_write(b.rt, table, 3);
    close_channels(b.rt.channels, {3});

    EXPECT_EQ(printable(board.read("files.bbs")), printable(r.written));
    for (std::size_t i = 0; i < table.count(); ++i)
      EXPECT_EQ(table.key(i), "") << "entry " << i;
    EXPECT_EQ(b.output.bytes(), "") << "the writer writes nothing to the console";
  }
}

}  // namespace
}  // namespace kestrune
