// The entry table: texts stored back to back in chunks, keys as the length of the
// text's start, and the table used again for the next listing.
#include "order/entry_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestrune {
namespace {

struct ModelEntry {
  std::string text;
  std::size_t key_length = 0;
};

// Adds entries and continuation lines of random sizes, up to the longest string,
// to both the table and a plain model of it; several megabytes in all, so that
// texts fill chunks and the newest text moves when it grows past a chunk's end.
std::vector<ModelEntry> fill_randomly(EntryTable& table, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> line_size(0, 200);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<ModelEntry> model;
  table.start_listing();
  std::size_t total = 0;
  while (total < (std::size_t{5} << 20)) {
    const bool long_line = percent(random) < 3;
    std::string line(long_line ? 30000 : line_size(random), ' ');
    for (char& c : line)
      c = static_cast<char>('!' + random() % 90);
    if (!model.empty() && percent(random) < 40 &&
        model.back().text.size() + 2 + line.size() <= 32767) {
      table.extend_newest(line);
      model.back().text += "\r\n" + line;
    } else {
      const std::size_t key_length = line.size() / 3;
      table.add_entry(line);
      table.set_newest_key(key_length);
      model.push_back({line, key_length});
    }
    total += line.size() + 2;
  }
  return model;
}

void expect_table_holds(const EntryTable& table, const std::vector<ModelEntry>& model) {
  ASSERT_EQ(table.count(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(table.text(i), model[i].text) << "entry " << i;
    ASSERT_EQ(table.key(i), std::string_view(model[i].text).substr(0, model[i].key_length))
        << "entry " << i;
  }
}

TEST(EntryTable, TextsStayWholeAcrossChunksAndListings) {
  EntryTable table;
  const std::vector<ModelEntry> first = fill_randomly(table, 1);
  expect_table_holds(table, first);

  // The next listing reuses the memory: nothing of the first one shows through.
  const std::vector<ModelEntry> second = fill_randomly(table, 2);
  expect_table_holds(table, second);

  table.start_listing();
  EXPECT_TRUE(table.empty());
  table.add_entry("");
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(table.text(0), "");
  EXPECT_EQ(table.key(0), "");
}

TEST(EntryTable, EmptyKeysLeavesTheTexts) {
  EntryTable table;
  table.start_listing();
  table.add_entry("ZIP.EXE  Archiver");
  table.set_newest_key(7);
  table.extend_newest("             more");
  EXPECT_EQ(table.key(0), "ZIP.EXE");
  EXPECT_EQ(table.newest_text_size(), 17u + 2 + 17);
  table.empty_keys();
  EXPECT_EQ(table.key(0), "");
  EXPECT_EQ(table.text(0), "ZIP.EXE  Archiver\r\n             more");
}

}  // namespace
}  // namespace kestrune
