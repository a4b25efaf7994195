// Lone LF bytes on input: by default they are data and the channel notes that it met
// one; with the opt-in setting they end lines and items as CR does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;
using test::BoardRuntime;
using test::printable;
using test::TempFolder;

constexpr int kChannel = 1;

// What one pass over a file gave: the values in reading order, and whether the channel noted a
// lone LF that it kept as data.
struct Reads {
  std::vector<std::string> values;
  bool kept_lone_lf = false;
};

// Reads the whole file on a channel of a run with the setting, line by line or item
// by item.
Reads read_all(const std::string& bytes, bool lf_ends_lines, bool items) {
  TempFolder board;
  board.write("in.txt", bytes);
  BoardRuntime b(board, RunSettings{.lf_ends_lines = lf_ends_lines});
  open_for_input(b.rt.channels, "in.txt", kChannel);
  Reads reads;
  // The end is tested before each read, so a terminator at the end of the file adds no empty
  // value: "abc\r\ndef\r\n" gives two values, not three.
  while (end_of_file(b.rt.channels, kChannel) == 0) {
    std::string value;
    if (items) {
      read_item(b.rt.channels, kChannel, value);
    } else {
      read_line(b.rt.channels, kChannel, value);
    }
    reads.values.push_back(value);
  }
  // The note is taken after the last read, since a lone LF may come late in the file, and while
  // the channel is still open, so that find still has a channel to return.
  reads.kept_lone_lf = b.rt.channels.find(kChannel)->kept_lone_lf;
  return reads;
}

struct Row {
  const char* what;
  std::string bytes;
  std::vector<std::string> by_default;
  bool kept_lone_lf;                       // noted by default
  std::vector<std::string> lf_ends_lines;  // with the setting
};

// The sizes are asserted first because the loop indexes want by got's size. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void expect_values(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(printable(got[i]), printable(want[i])) << "value " << i;
}

TEST(LfLines, ReadLineKeepsOrEndsAtALoneLf) {
  const std::string long_run(600, 'x');  // crosses a 512-byte block
  // In the NUL row the CR ends "abc" and the NUL is dropped, but it parts the LF from its CR. The
  // LF therefore counts as lone: it is kept in "\ndef" by default and ends an empty line with the
  // setting. That literal needs the s suffix, or the string would stop at the NUL.
  const std::vector<Row> rows = {
      {"CR LF only", "abc\r\ndef\r\n", {"abc", "def"}, false, {"abc", "def"}},
      {"lone CR", "abc\rdef", {"abc", "def"}, false, {"abc", "def"}},
      {"LF only", "abc\ndef\n", {"abc\ndef\n"}, true, {"abc", "def"}},
      {"an entry appended with echo",
       "ZIP.EXE  x\r\nARC.EXE  y\n",
       {"ZIP.EXE  x", "ARC.EXE  y\n"},
       true,
       {"ZIP.EXE  x", "ARC.EXE  y"}},
      {"LF then CR", "abc\n\rdef\r\n", {"abc\n\rdef"}, true, {"abc", "", "def"}},
      {"empty LF lines", "\n\n", {"\n\n"}, true, {"", ""}},
      {"NUL between CR and LF", "abc\r\0\ndef\r\n"s, {"abc", "\ndef"}, true, {"abc", "", "def"}},
      {"LF after a long plain run",
       long_run + "\n" + "b\r\n",
       {long_run + "\nb"},
       true,
       {long_run, "b"}},
      {"LF after Ctrl-Z is never read", "abc\r\n\x1A\n", {"abc"}, false, {"abc"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Reads by_default = read_all(row.bytes, false, false);
    expect_values(by_default.values, row.by_default);
    EXPECT_EQ(by_default.kept_lone_lf, row.kept_lone_lf);
    const Reads with_setting = read_all(row.bytes, true, false);
    expect_values(with_setting.values, row.lf_ends_lines);
    EXPECT_FALSE(with_setting.kept_lone_lf) << "no LF is kept as data";
  }
}

TEST(LfLines, ReadItemEndsItemsAtALoneLfOnlyWithTheSetting) {
  // Outside quotes a lone LF is dropped by default, so "one\ntwo\n" reads as "onetwo"; with the
  // setting it ends the item. After "one," it then ends an empty item, giving "one", "", "two".
  // Inside quotes it stays data either way.
  const std::vector<Row> rows = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}, false, {"one", "two"}},
      {"LF lines", "one\ntwo\n", {"onetwo"}, false, {"one", "two"}},
      {"LF after a comma", "one,\ntwo\n", {"one", "two"}, false, {"one", "", "two"}},
      {"quoted, then LF", "\"a b\"\nc\n", {"a b", "c"}, false, {"a b", "c"}},
      {"quoted, spaces, then LF", "\"a\"  \nc\n", {"a", "c"}, false, {"a", "c"}},
      {"quoted holds an LF", "\"a\nb\"\r\n", {"a\nb"}, false, {"a\nb"}},
      {"spaces trimmed before LF", "  one  \ntwo", {"one  two"}, false, {"one", "two"}},
      {"empty LF line", "one\n\ntwo\n", {"onetwo"}, false, {"one", "", "two"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Only the values are compared here; the kept_lone_lf column of these rows is not checked.
    expect_values(read_all(row.bytes, false, true).values, row.by_default);
    expect_values(read_all(row.bytes, true, true).values, row.lf_ends_lines);
  }
}

}  // namespace
}  // namespace kestrune
