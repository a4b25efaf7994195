// Reading text channels: line ends, Ctrl-Z, NUL bytes, control-file items, the
// length limit, the 512-byte blocks, lone LF bytes, and the failures of opening,
// reading and closing.
#include "files/text_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "platform/bytes.h"
#include "support/doubles/memory_platform.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"
#include "support/oracles/line_rules.h"

namespace kestrune {
namespace {

using namespace std::string_literals;
using test::BoardRuntime;
using test::OpenBoard;
using test::printable;
using test::TempFolder;

// Checks how a text channel turns the bytes of a file into lines and items. Tables pair raw bytes
// with the values expected; the bytes go into a file opened on channel 1, and a loop asks
// end_of_file before each read_line or read_item until nothing is left. Errors are caught as
// numbers by code_of, and a target preset to "keep" shows that a failed read stored nothing.
// Further tests plan platform failures by call number, count block reads, and repeat the tables
// with the setting that lets a lone LF end a line.
constexpr int kInput = 1;
constexpr int kOutput = 2;

using test::code_of;
using test::lines_by_the_rules;

// The lines of channel 1, read until the end-of-file test is true.
std::vector<std::string> read_every_line(const ChannelTable& channels) {
  std::vector<std::string> lines;
  // The test has to come before each read, since a read with nothing left raises kInputPastEnd
  // instead of giving an empty line.
  while (!end_of_file(channels, 1)) {
    std::string line;
    read_line(channels, 1, line);
    lines.push_back(line);
  }
  return lines;
}
std::vector<std::string> read_every_line(Runtime& rt) {
  return read_every_line(rt.channels);
}

TEST(TextInputTest, ReadLineSplitsTheBytesIntoLines) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A CR ends a line and takes an LF right behind it along, but a CR directly after an LF is data.
  // A NUL is dropped from the text yet still separates the two: in LF NUL CR the CR ends the line.
  // In the block row, 511 x bytes and the LF fill the first 512 bytes, so what came before the CR
  // must be remembered across blocks. The last NUL in "abc\r\n\0" counts as a byte left, so one
  // more, empty, line is read.
  const std::vector<Row> rows = {
      {"empty file", "", {}},
      {"no line end", "abc", {"abc"}},
      {"lone CR ends a line", "abc\rdef\r\n", {"abc", "def"}},
      {"CR at the very end", "abc\r", {"abc"}},
      {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
      {"lone LF is data", "abc\ndef\r\n", {"abc\ndef"}},
      {"CR after LF is data", "abc\n\rdef\r\n", {"abc\n\rdef"}},
      {"two empty lines", "\r\n\r\n", {"", ""}},
      {"CR CR gives an empty line", "a\r\rb\r\n", {"a", "", "b"}},
      {"Ctrl-Z at the start",
       "\x1A"
       "abc\r\n",
       {}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd",
       {"ab"}},
      {"Ctrl-Z after the last line",
       "abc\r\n\x1A"
       "def\r\n",
       {"abc"}},
      {"Ctrl-Z right after a CR",
       "abc\r\x1A"
       "\n",
       {"abc"}},
      {"NUL dropped", "a\0b\r\n"s, {"ab"}},
      {"LF NUL CR: the CR ends the line", "\n\0\r"s, {"\n"}},
      {"LF NUL NUL CR", "a\n\0\0\rb\r\n"s, {"a\n", "b"}},
      {"LF NUL CR LF", "a\n\0\r\nb\r\n"s, {"a\n", "b"}},
      {"LF ending one block, NUL CR starting the next",
       std::string(511, 'x') + "\n\0\ry\r\n"s,
       {std::string(511, 'x') + "\n", "y"}},
      {"trailing NUL is text left", "abc\r\n\0"s, {"abc", ""}},
      {"spaces kept",
       std::string(13, ' ') + "\r\n header \r\n\tx,\"y\"\r\n",
       {std::string(13, ' '), " header ", "\tx,\"y\""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b(row.bytes);
    const std::vector<std::string> lines = read_every_line(b.rt);
    // Stops the test on a wrong count, as the loop below indexes both lists by the same number.
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(printable(lines[i]), printable(row.lines[i])) << "line " << i;
    // Used up: the test stays true and every further read fails, leaving its target.
    EXPECT_TRUE(end_of_file(b.rt.channels, 1));
    std::string target = "keep";
    EXPECT_EQ(code_of([&] { read_line(b.rt.channels, 1, target); }), err::kInputPastEnd);
    EXPECT_EQ(code_of([&] { read_item(b.rt.channels, 1, target); }), err::kInputPastEnd);
    EXPECT_EQ(target, "keep");
  }
}

// Random texts of every byte with a rule, lines of every length and line ends on
// both sides of the 512-byte block bounds, read as the rules say.
TEST(TextInputTest, ReadLineFollowsTheRulesOnRandomTexts) {
  // The fixed seed makes a failing round come back the same on the next run.
  std::mt19937 random(3);
  // One byte is drawn at a time, so CR and LF often come apart. Repeating the pair makes each of
  // them 3 of the 11 choices. The s suffix keeps the bytes from the NUL on, where a plain literal
  // would be cut.
  const std::string bytes = "ab \r\n\r\n\r\n\0\x1A"s;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Sizes run from 0 to 2999, so texts range from empty to several blocks of 512 bytes.
    const std::size_t size = random() % 3000;
    while (text.size() < size) {
      // About one step in four adds a single byte from the set; the others add a whole line of 0
      // to 89 letters, which moves the line ends to ever different places in a block.
      if (random() % 4 == 0) {
        text += bytes[random() % bytes.size()];
      } else {
        text += std::string(random() % 90, 'x') + "\r\n";
      }
    }
    // The first Ctrl-Z ends the text, so rounds that kept theirs would often test only a short
    // start. Even rounds go without it.
    if (round % 2 == 0) std::erase(text, '\x1A');
    // Taken by threes against the twos above, so that six rounds in a row cover all four mixes:
    // round 0 has the setting and no Ctrl-Z, round 1 the reverse, round 2 neither, round 3 may
    // have both.
    const bool lf_ends_lines = round % 3 == 0;
    SCOPED_TRACE(printable(text));
    const std::vector<std::string> expected = lines_by_the_rules(text, lf_ends_lines);
    // Block by block, from the host's view of the file, and from a view followed by
    // bytes appended since, which the lines must not take in.
    for (const bool viewed : {false, true}) {
      OpenBoard b(text);
      // Set on the open channel itself, before its first read, so that the whole text is read
      // under one rule.
      b.rt.channels.find(1)->lf_ends_lines = lf_ends_lines;
      if (viewed) want_view(*b.rt.channels.find(1));
      ASSERT_EQ(read_every_line(b.rt), expected) << (viewed ? "host view" : "blocks");
    }
    test::MemoryPlatform memory;
    memory.gives_views = true;
    memory.files["C:\\IN.TXT"] = text;
    ChannelTable channels(memory);
    // Here the setting goes on the table before the open, and the channel opened next has to
    // follow it.
    channels.set_lf_ends_lines(lf_ends_lines);
    open_channel(channels, "C:\\IN.TXT", 1, -1, 1);
    want_view(*channels.find(1));
    ASSERT_EQ(read_every_line(channels), expected) << "view with bytes after it";
  }
}

TEST(TextInputTest, ReadItemTakesTheItemsOfAControlFile) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
    std::uint16_t last_error;  // what the read after the last item raises, 0 for none
  };
  // Outside quotes an LF is dropped, and so is a CR right after it: "one\n\rtwo" gives onetwo.
  // Spaces go on both sides, but a TAB only in front, so "\tone\t" keeps its last TAB. Three
  // spaces at the end are text left for end_of_file, yet skipping them meets the end and the read
  // fails; a lone LF there gives an empty item instead. After a closing quote, spaces and one
  // comma or line end go with the item, while other text starts the next: "a, b"x gives two items.
  // With a TAB before the quote, the cd behind it is lost.
  const std::vector<Row> rows = {
      {"two lines", "one\r\ntwo\r\n", {"one", "two"}, 0},
      {"Ctrl-Z after the last line", "one\r\ntwo\r\n\x1A", {"one", "two"}, 0},
      {"one more CR LF", "one\r\ntwo\r\n\r\n", {"one", "two", ""}, 0},
      {"last line of three spaces", "one\r\ntwo\r\n   ", {"one", "two"}, err::kInputPastEnd},
      {"last line a lone LF", "one\r\ntwo\r\n\n", {"one", "two", ""}, 0},
      {"LF-only lines run together", "one\ntwo\n", {"onetwo"}, 0},
      {"LF CR inside runs together", "one\n\rtwo\r\n", {"onetwo"}, 0},
      {"lone CR ends an item", "one\rtwo", {"one", "two"}, 0},
      {"spaces around", "  one  \r\n", {"one"}, 0},
      {"TABs around", "\tone\t\r\n", {"one\t"}, 0},
      {"spaces and TABs only", " \t \r\n", {""}, 0},
      {"comma", "one,two\r\n", {"one", "two"}, 0},
      {"comma before the line end", "one,\r\n", {"one", ""}, 0},
      {"NUL dropped", "o\0ne\r\n"s, {"one"}, 0},
      {"LF NUL CR ends an item", "c:\\a\\\n\0\rc:\\b\\\r\n"s, {"c:\\a\\", "c:\\b\\"}, 0},
      {"LF NUL NUL CR LF", "a\n\0\0\r\nb\r\n"s, {"a", "b"}, 0},
      {"quoted with comma and space", "\"a, b\"x\r\n", {"a, b", "x"}, 0},
      {"quoted, spaces, comma", "\"a\"  ,b\r\n", {"a", "b"}, 0},
      {"quoted holds CR LF", "\"a\r\nb\"\r\nc\r\n", {"a\r\nb", "c"}, 0},
      {"quoted drops NUL", "\"a\0b\"\r\n"s, {"ab"}, 0},
      {"quoted without closing quote", "\"abc", {"abc"}, 0},
      {"quote after a leading TAB", "\t\"ab\"cd\r\n", {"ab"}, 0},
      {"quote inside an item", "a\"b\"\r\n", {"a\"b\""}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b(row.bytes);
    std::vector<std::string> items;
    std::uint16_t error = 0;
    // Stops at the first error as well as at the end, so the error kept for the check below is
    // that of the last read made.
    while (error == 0 && !end_of_file(b.rt.channels, 1)) {
      std::string item = "keep";
      error = code_of([&] { read_item(b.rt.channels, 1, item); });
      if (error == 0) {
        items.push_back(item);
      } else {
        EXPECT_EQ(item, "keep");
      }
    }
    ASSERT_EQ(items.size(), row.items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(printable(items[i]), printable(row.items[i])) << "item " << i;
    EXPECT_EQ(error, row.last_error);
  }
}

TEST(TextInputTest, ReadsStopAt32766StoredBytes) {
  struct Row {
    const char* what;
    std::string bytes;
    bool item;
    std::uint16_t error;
    std::size_t length;  // of the value read, when it is read
  };
  // The longest value that fits; the rows put it at the limit or push it one byte over.
  const std::string max(kMaxReadLength, 'x');
  // The limit counts bytes as they are stored, not as they stand in the file. NUL bytes and
  // leading spaces are free, but a leading TAB and an opening quote take a place although the
  // value lacks them. So a quote with kMaxReadLength - 1 letters just fits and gives a value one
  // short of the limit, and one more letter fails.
  const std::vector<Row> rows = {
      {"line at the limit", max + "\r\n", false, 0, kMaxReadLength},
      {"line one over", max + "x\r\n", false, err::kIllegalFunctionCall, 0},
      {"NUL bytes not counted", "\0"s + max + "\0\r\n"s, false, 0, kMaxReadLength},
      {"item at the limit", max + "\r\n", true, 0, kMaxReadLength},
      {"item one over", max + "x,y", true, err::kIllegalFunctionCall, 0},
      {"leading spaces of an item not counted", "   " + max, true, 0, kMaxReadLength},
      {"leading TAB of an item counted", "\t" + max, true, err::kIllegalFunctionCall, 0},
      {"opening quote counted, at the limit", "\"" + max.substr(1) + "\"", true, 0,
       kMaxReadLength - 1},
      {"opening quote counted, one over", "\"" + max + "\"", true, err::kIllegalFunctionCall, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b(row.bytes);
    std::string target = "keep";
    const std::uint16_t error = code_of([&] {
      if (row.item) {
        read_item(b.rt.channels, 1, target);
      } else {
        read_line(b.rt.channels, 1, target);
      }
    });
    EXPECT_EQ(error, row.error);
    if (row.error == 0) {
      EXPECT_EQ(target.size(), row.length);
      // The value must be letters only: no NUL, space or quote from the row may have slipped in.
      EXPECT_EQ(target.find_first_not_of('x'), std::string::npos);
    } else {
      EXPECT_EQ(target, "keep");
      EXPECT_EQ(code_of([&] { end_of_file(b.rt.channels, 1); }), 0) << "the channel stays open";
    }
  }
}

// A read over the limit has consumed its bytes up to the one that did not fit; the
// next read goes on after it.
TEST(TextInputTest, AReadOverTheLimitConsumesUpToTheByteThatDidNotFit) {
  const std::string max(kMaxReadLength, 'x');
  // The x bytes fill the limit, y is the byte that does not fit and is lost with them, and z is
  // left as the rest of the line.
  OpenBoard b(max + "yz\r\nnext\r\n");
  std::string target = "keep";
  EXPECT_EQ(code_of([&] { read_line(b.rt.channels, 1, target); }), err::kIllegalFunctionCall);
  read_line(b.rt.channels, 1, target);
  EXPECT_EQ(target, "z");
  read_line(b.rt.channels, 1, target);
  EXPECT_EQ(target, "next");
}

TEST(TextInputTest, ChannelsThatAreNotOpenForInputRefuseReads) {
  TempFolder board;
  BoardRuntime runtime(board);
  Runtime& rt = runtime.rt;
  std::string target = "keep";
  // 7 is simply not open; 0, 256 and -1 must raise the same error and not be used to look up a
  // channel that is not there.
  for (int number : {7, 0, 256, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(code_of([&] { end_of_file(rt.channels, number); }), err::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { read_line(rt.channels, number, target); }), err::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { read_item(rt.channels, number, target); }), err::kBadFileNameOrNumber);
  }
  // A number whose open failed stays not open.
  EXPECT_EQ(code_of([&] { open_channel(rt.channels, "missing.txt", 2, -1, kInput); }),
            err::kFileNotFound);
  EXPECT_EQ(code_of([&] { end_of_file(rt.channels, 2); }), err::kBadFileNameOrNumber);
  EXPECT_EQ(code_of([&] { read_line(rt.channels, 2, target); }), err::kBadFileNameOrNumber);

  open_channel(rt.channels, "out.txt", 3, -1, kOutput);
  // On an output channel the end-of-file test and the reads raise different errors, so one shared
  // mode check for all three calls would break one of these expectations.
  EXPECT_EQ(code_of([&] { end_of_file(rt.channels, 3); }), err::kBadFileMode);
  EXPECT_EQ(code_of([&] { read_line(rt.channels, 3, target); }), err::kInputPastEnd);
  EXPECT_EQ(code_of([&] { read_item(rt.channels, 3, target); }), err::kInputPastEnd);
  EXPECT_EQ(target, "keep");
}

TEST(TextInputTest, OneFileOnTwoChannelsIsReadFromItsStartOnEach) {
  OpenBoard b("first\r\nsecond\r\n");
  // The channels share a file but not a position or a block read ahead: two lines read on channel
  // 1 leave channel 2, which has read one, with its second line to come.
  open_channel(b.rt.channels, "IN.TXT", 2, -1, kInput);
  std::string line;
  read_line(b.rt.channels, 1, line);
  EXPECT_EQ(line, "first");
  read_line(b.rt.channels, 2, line);
  EXPECT_EQ(line, "first");
  read_line(b.rt.channels, 1, line);
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(end_of_file(b.rt.channels, 1));
  EXPECT_FALSE(end_of_file(b.rt.channels, 2));
}

TEST(TextInputTest, RefusedOpensTakeTheOpenForInputColumnOfTheFailureTable) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    TempFolder board;
    board.write("in.txt", "abc\r\n");
    BoardRuntime runtime(board);
    runtime.platform.add(PlannedFailure{PlatformCall::OpenFile, 1, failure.status, {}});
    EXPECT_EQ(code_of([&] { open_channel(runtime.rt.channels, "in.txt", 1, -1, kInput); }),
              run_error_for(FileOperation::OpenForInput, failure.status));
    // A refused open must not leave its number taken.
    EXPECT_TRUE(runtime.rt.channels.open_numbers().empty());
  }
}

TEST(TextInputTest, ReadFailuresTakeTheTransferColumnAndLeaveTheChannelOpen) {
  // The first line fills the first block and runs into the second.
  const std::string first = std::string(512, 'a') + std::string(88, 'b') + "\r\n";
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    const std::uint16_t error = run_error_for(FileOperation::Transfer, failure.status);
    OpenBoard b(first + "next\r\n");
    // Opening reads nothing, so call 1 is the look-ahead of end_of_file. Call 2 then brings the
    // first block to read_line, and call 3, for the second block, fails.
    b.runtime.platform.add(PlannedFailure{PlatformCall::Read, 1, failure.status, {}});
    b.runtime.platform.add(PlannedFailure{PlatformCall::Read, 3, failure.status, {}});
    EXPECT_EQ(code_of([&] { end_of_file(b.rt.channels, 1); }), error);

    // Fails at the second block: the target keeps its value and the bytes of the
    // first block are gone.
    std::string line = "keep";
    EXPECT_EQ(code_of([&] { read_line(b.rt.channels, 1, line); }), error);
    EXPECT_EQ(line, "keep");
    // The first line has 512 + 88 letters. The failed read used up the 512 a bytes, so this one
    // fetches the second block and gives the 88 b bytes alone.
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, std::string(88, 'b'));
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, "next");
    EXPECT_TRUE(end_of_file(b.rt.channels, 1));
  }
}

TEST(TextInputTest, AFailedCloseTakesTheTransferColumnAndFreesTheNumber) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    OpenBoard b("abc\r\n");
    // Planned after the open, so the failure meets the close of channel 1.
    b.runtime.platform.add(PlannedFailure{PlatformCall::Close, 1, failure.status, {}});
    EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1}); }),
              run_error_for(FileOperation::Transfer, failure.status));
    // The error is raised, but the number is free again all the same.
    EXPECT_TRUE(b.rt.channels.open_numbers().empty());
  }
}

TEST(TextInputTest, FilesAreReadInBlocksOf512Bytes) {
  std::string bytes;
  for (int i = 0; i < 130; ++i)
    bytes += "abcdefgh\r\n";  // 1,300 bytes
  OpenBoard b(bytes);
  FaultyPlatform& platform = b.runtime.platform;
  EXPECT_EQ(platform.calls(PlatformCall::Read), 0) << "opening reads nothing";

  // The look-ahead of end_of_file reads the first block, then stays inside it.
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(end_of_file(b.rt.channels, 1));
  // Five tests in a row cost one read, so end_of_file looks at the block in memory and consumes
  // nothing.
  EXPECT_EQ(platform.calls(PlatformCall::Read), 1);

  int lines = 0;
  while (!end_of_file(b.rt.channels, 1)) {
    std::string line;
    read_line(b.rt.channels, 1, line);
    // A line takes 10 bytes, so the first block holds 51 lines and 2 bytes of the next. That line
    // is joined from two blocks and must still come out whole.
    EXPECT_EQ(line, "abcdefgh");
    ++lines;
  }
  EXPECT_EQ(lines, 130);
  // 512 + 512 + 276 bytes, then the read of 0 bytes that finds the end.
  EXPECT_EQ(platform.calls(PlatformCall::Read), 4);
  EXPECT_TRUE(end_of_file(b.rt.channels, 1));
  EXPECT_EQ(platform.calls(PlatformCall::Read), 4) << "the end, once met, is kept";
}

// Lone LF bytes: by default they are data and the channel notes that it met one; with
// the opt-in setting they end lines and items as CR does.

constexpr int kChannel = 1;

// What one pass over a file gave: its values, and whether the channel noted a lone LF kept as
// data.
struct Reads {
  std::vector<std::string> values;
  bool kept_lone_lf = false;
};

// Reads the whole file on a channel of a run with the setting, line by line or item
// by item.
Reads read_all(const std::string& bytes, bool lf_ends_lines, bool items) {
  TempFolder board;
  board.write("in.txt", bytes);
  // The setting comes in through the settings of the run here, not by hand on a channel as in the
  // random test.
  BoardRuntime b(board, RunSettings{.lf_ends_lines = lf_ends_lines});
  open_for_input(b.rt.channels, "in.txt", kChannel);
  Reads reads;
  while (!end_of_file(b.rt.channels, kChannel)) {
    std::string value;
    if (items) {
      read_item(b.rt.channels, kChannel, value);
    } else {
      read_line(b.rt.channels, kChannel, value);
    }
    reads.values.push_back(value);
  }
  // Taken after the loop, because the note is made while reading, and while the channel is still
  // open to be found.
  reads.kept_lone_lf = b.rt.channels.find(kChannel)->kept_lone_lf;
  return reads;
}

// One text with its values under both rules. The item test compares values only and leaves
// kept_lone_lf unchecked, so false in its rows says nothing about the channel.
struct LfRow {
  const char* what;
  std::string bytes;
  std::vector<std::string> by_default;
  bool kept_lone_lf;                       // noted by default
  std::vector<std::string> lf_ends_lines;  // with the setting
};

void expect_values(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // A failed ASSERT leaves only this helper, so it guards the indexing below while the calling
  // test goes on with its next check.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(printable(got[i]), printable(want[i])) << "value " << i;
}

TEST(TextInputTest, ReadLineKeepsOrEndsAtALoneLf) {
  const std::string long_run(600, 'x');  // crosses a 512-byte block
  // With the setting, LF CR is two line ends, giving an empty line between abc and def; only CR LF
  // counts as one. A NUL splits that pair as well: in CR NUL LF the CR ends abc, and the LF is
  // then a lone one, kept in "\ndef" by default or ending an empty line with the setting. An LF
  // behind Ctrl-Z is not reached, so it is not noted either.
  const std::vector<LfRow> rows = {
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
  for (const LfRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Each call of read_all builds its own board and runtime, so the second pass starts from the
    // first byte with no note left over.
    const Reads by_default = read_all(row.bytes, false, false);
    expect_values(by_default.values, row.by_default);
    EXPECT_EQ(by_default.kept_lone_lf, row.kept_lone_lf);
    const Reads with_setting = read_all(row.bytes, true, false);
    expect_values(with_setting.values, row.lf_ends_lines);
    EXPECT_FALSE(with_setting.kept_lone_lf) << "no LF is kept as data";
  }
}

TEST(TextInputTest, ReadItemEndsItemsAtALoneLfOnlyWithTheSetting) {
  // With the setting, a comma followed by an LF makes an empty item: "one,\ntwo\n" gives one, an
  // empty item and two. After a closing quote the LF belongs to the quoted item, with or without
  // spaces between, so no empty item follows. Inside quotes an LF is data under both rules. Spaces
  // before an LF are trimmed only where it ends the item; by default they stay inside as "one
  // two".
  const std::vector<LfRow> rows = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}, false, {"one", "two"}},
      {"LF lines", "one\ntwo\n", {"onetwo"}, false, {"one", "two"}},
      {"LF after a comma", "one,\ntwo\n", {"one", "two"}, false, {"one", "", "two"}},
      {"quoted, then LF", "\"a b\"\nc\n", {"a b", "c"}, false, {"a b", "c"}},
      {"quoted, spaces, then LF", "\"a\"  \nc\n", {"a", "c"}, false, {"a", "c"}},
      {"quoted holds an LF", "\"a\nb\"\r\n", {"a\nb"}, false, {"a\nb"}},
      {"spaces trimmed before LF", "  one  \ntwo", {"one  two"}, false, {"one", "two"}},
      {"empty LF line", "one\n\ntwo\n", {"onetwo"}, false, {"one", "", "two"}},
  };
  for (const LfRow& row : rows) {
    SCOPED_TRACE(row.what);
    expect_values(read_all(row.bytes, false, true).values, row.by_default);
    expect_values(read_all(row.bytes, true, true).values, row.lf_ends_lines);
  }
}

}  // namespace
}  // namespace kestrune
