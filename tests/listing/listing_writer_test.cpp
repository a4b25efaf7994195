// The listing writer: the entries in key order, each text as lines, the keys
// emptied after.
#include "listing/listing_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/opening_and_closing.h"
#include "order/entry_table.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;

using Entries = std::vector<std::pair<std::string, std::string>>;  // text, key

// These entries, in this reading order, ordered and written to files.bbs.
struct WrittenListing {
  explicit WrittenListing(const Entries& entries) : b(board) {
    table.start_listing();
    for (const auto& [text, key] : entries) {
      table.add_entry(text);
      table.set_newest_key(key.size());
    }
    open_channel(b.rt.channels, "files.bbs", 3, -1, 2);
    order_and_write(b.rt, table, 3);
    close_channels(b.rt.channels, {3});
  }
  TempFolder board;
  BoardRuntime b;
  EntryTable table;
};

TEST(ListingWriter, OrderAndWriteWritesEachTextAsLinesAndEmptiesTheKeys) {
  const std::string s13(13, ' ');
  struct Row {
    std::string name;
    Entries entries;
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
    WrittenListing w(r.entries);
    EXPECT_EQ(printable(w.board.read("files.bbs")), printable(r.written));
    for (std::size_t i = 0; i < w.table.count(); ++i)
      EXPECT_EQ(w.table.key(i), "") << "entry " << i;
    EXPECT_EQ(w.b.output.bytes(), "") << "the writer writes nothing to the console";
  }
}

TEST(ListingWriter, SaysTheTextsAreGatheredSlowlyWhereTheyLieFarApart) {
  // 1,000 entries read in this order of their names: a sorted listing, the same with
  // the night's uploads appended, one in no order.
  const auto names = [](int step, int uploads) {
    Entries out;
    const auto add = [&](int number) {
      const std::string name = "F" + std::to_string(number) + ".ZIP";
      out.emplace_back(name + "  a file", name);
    };
    for (int i = 0; i < 1000; ++i)
      add(1000 + (i * step) % 1000);
    for (int i = 0; i < uploads; ++i)
      add(1000 + i * 37);  // among the others
    return out;
  };
  const struct {
    const char* name;
    Entries entries;
    bool far_apart;
  } rows[] = {
      {"sorted", names(1, 0), false},
      {"sorted, with 20 uploads", names(1, 20), false},
      {"in no order", names(7, 0), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    WrittenListing w(r.entries);
    EXPECT_EQ(w.b.platform.slow_gathering().size(), r.far_apart ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kestrune
