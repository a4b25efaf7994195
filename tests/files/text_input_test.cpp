// Reading text channels: line ends, Ctrl-Z, NUL bytes, control-file items, the
// length limit, the 512-byte blocks, and every failure of opening and reading.
#include "files/text_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "platform/bytes.h"
#include "support/line_rules.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;
using test::BoardRuntime;
using test::printable;
using test::TempFolder;

constexpr int kInput = 1;
constexpr int kOutput = 2;

using test::code_of;
using test::lines_by_the_rules;

// A board with one file on it, opened for input on channel 1.
struct OpenBoard {
  explicit OpenBoard(const std::string& bytes) {
    board.write("in.txt", bytes);
    open_channel(rt.channels, "in.txt", 1, -1, kInput);
  }
  TempFolder board;
  BoardRuntime runtime{board};
  Runtime& rt = runtime.rt;
};

// The lines of channel 1, read until the end-of-file test is true.
std::vector<std::string> read_every_line(Runtime& rt) {
  std::vector<std::string> lines;
  while (end_of_file(rt.channels, 1) == 0) {
    std::string line;
    read_line(rt.channels, 1, line);
    lines.push_back(line);
  }
  return lines;
}

TEST(TextInputTest, ReadLineSplitsTheBytesIntoLines) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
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
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(printable(lines[i]), printable(row.lines[i])) << "line " << i;
    // Used up: the test stays true and every further read fails, leaving its target.
    EXPECT_EQ(end_of_file(b.rt.channels, 1), -1);
    std::string target = "keep";
    EXPECT_EQ(code_of([&] { read_line(b.rt.channels, 1, target); }), err::kInputPastEnd);
    EXPECT_EQ(code_of([&] { read_item(b.rt.channels, 1, target); }), err::kInputPastEnd);
    EXPECT_EQ(target, "keep");
  }
}

// Random texts of every byte with a rule, lines of every length and line ends on
// both sides of the 512-byte block bounds, read as the rules say.
TEST(TextInputTest, ReadLineFollowsTheRulesOnRandomTexts) {
  std::mt19937 random(3);
  const std::string bytes = "ab \r\n\r\n\r\n\0\x1A"s;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t size = random() % 3000;
    while (text.size() < size) {
      if (random() % 4 == 0) {
        text += bytes[random() % bytes.size()];
      } else {
        text += std::string(random() % 90, 'x') + "\r\n";
      }
    }
    if (round % 2 == 0) std::erase(text, '\x1A');
    const bool lf_ends_lines = round % 3 == 0;
    SCOPED_TRACE(printable(text));
    OpenBoard b(text);
    b.rt.channels.find(1)->lf_ends_lines = lf_ends_lines;
    const std::vector<std::string> lines = read_every_line(b.rt);
    ASSERT_EQ(lines, lines_by_the_rules(text, lf_ends_lines));
  }
}

TEST(TextInputTest, ReadItemTakesTheItemsOfAControlFile) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
    std::uint16_t last_error;  // what the read after the last item raises, 0 for none
  };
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
    while (error == 0 && end_of_file(b.rt.channels, 1) == 0) {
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
  const std::string max(kMaxReadLength, 'x');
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
  EXPECT_EQ(code_of([&] { end_of_file(rt.channels, 3); }), err::kBadFileMode);
  EXPECT_EQ(code_of([&] { read_line(rt.channels, 3, target); }), err::kInputPastEnd);
  EXPECT_EQ(code_of([&] { read_item(rt.channels, 3, target); }), err::kInputPastEnd);
  EXPECT_EQ(target, "keep");
}

TEST(TextInputTest, OneFileOnTwoChannelsIsReadFromItsStartOnEach) {
  OpenBoard b("first\r\nsecond\r\n");
  open_channel(b.rt.channels, "IN.TXT", 2, -1, kInput);
  std::string line;
  read_line(b.rt.channels, 1, line);
  EXPECT_EQ(line, "first");
  read_line(b.rt.channels, 2, line);
  EXPECT_EQ(line, "first");
  read_line(b.rt.channels, 1, line);
  EXPECT_EQ(line, "second");
  EXPECT_EQ(end_of_file(b.rt.channels, 1), -1);
  EXPECT_EQ(end_of_file(b.rt.channels, 2), 0);
}

TEST(TextInputTest, OpenChannelChecksInOrder) {
  struct Row {
    const char* what;
    std::string name;
    int number;
    int record_length;
    std::uint16_t error;
  };
  // Channel 1 is open on in.txt in every row; each row breaks several rules at
  // once, and the first rule in order decides.
  const std::vector<Row> rows = {
      {"empty name before the number", "", 0, 0, err::kBadFileNameOrNumber},
      {"device name before the number", "LPT1:", 0, 0, err::kDeviceUnavailable},
      {"bad name before the number", "a<b.txt", 0, 0, err::kBadFileName},
      {"wildcard before the number", "*.txt", 0, 0, err::kBadFileName},
      {"wildcard ? before already open", "in.tx?", 1, 0, err::kBadFileName},
      {"number 0 before the record length", "in.txt", 0, 0, err::kBadFileNameOrNumber},
      {"number 256", "in.txt", 256, -1, err::kBadFileNameOrNumber},
      {"already open before the record length", "other.txt", 1, 0, err::kFileAlreadyOpen},
      {"record length 0", "in.txt", 2, 0, err::kIllegalFunctionCall},
      {"record length -2", "in.txt", 2, -2, err::kIllegalFunctionCall},
      {"record length before the file", "missing.txt", 2, -2, err::kIllegalFunctionCall},
      {"missing file", "missing.txt", 2, -1, err::kFileNotFound},
      {"missing directory", "nodir\\in.txt", 2, -1, err::kPathNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b("abc\r\n");
    EXPECT_EQ(code_of([&] {
                open_channel(b.rt.channels, row.name, row.number, row.record_length, kInput);
              }),
              row.error);
    EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{1});
    std::string line;
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, "abc") << "channel 1 is untouched";
  }
}

TEST(TextInputTest, RefusedOpensGiveTheirRunErrors) {
  struct Row {
    const char* what;
    PlatformStatus status;
    std::uint16_t error;
  };
  const std::vector<Row> rows = {
      {"path not found", PlatformStatus::failed(FailureKind::PathNotFound), err::kPathNotFound},
      {"sharing violation", PlatformStatus::failed(FailureKind::SharingViolation),
       err::kPermissionDenied},
      {"lock violation", PlatformStatus::failed(FailureKind::LockViolation),
       err::kPermissionDenied},
      {"access denied", PlatformStatus::failed(FailureKind::AccessDenied),
       err::kPathFileAccessError},
      {"no handle free", PlatformStatus::failed(FailureKind::NoHandleFree), err::kFileNotFound},
      {"file not found", PlatformStatus::failed(FailureKind::FileNotFound), err::kFileNotFound},
      {"drive not ready", PlatformStatus::critical(DeviceFault::DriveNotReady), err::kDiskNotReady},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("in.txt", "abc\r\n");
    BoardRuntime runtime(board);
    runtime.platform.add(PlannedFailure{PlatformCall::OpenFile, 1, row.status, {}});
    EXPECT_EQ(code_of([&] { open_channel(runtime.rt.channels, "in.txt", 1, -1, kInput); }),
              row.error);
    EXPECT_TRUE(runtime.rt.channels.open_numbers().empty());
  }
}

TEST(TextInputTest, ReadFailuresLeaveTheChannelOpen) {
  struct Row {
    const char* what;
    PlatformStatus status;
    std::uint16_t error;
  };
  const std::vector<Row> rows = {
      {"sharing violation", PlatformStatus::failed(FailureKind::SharingViolation),
       err::kPermissionDenied},
      {"lock violation", PlatformStatus::failed(FailureKind::LockViolation),
       err::kPermissionDenied},
      {"access denied", PlatformStatus::failed(FailureKind::AccessDenied),
       err::kPathFileAccessError},
      {"any other refusal", PlatformStatus::failed(FailureKind::NoHandleFree),
       err::kPathFileAccessError},
      {"drive not ready", PlatformStatus::critical(DeviceFault::DriveNotReady), err::kDiskNotReady},
      {"unknown medium", PlatformStatus::critical(DeviceFault::UnknownMedium),
       err::kDiskMediaError},
      {"general failure", PlatformStatus::critical(DeviceFault::GeneralFailure),
       err::kDeviceIoError},
  };
  // The first line fills the first block and runs into the second.
  const std::string first = std::string(512, 'a') + std::string(88, 'b') + "\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b(first + "next\r\n");
    b.runtime.platform.add(PlannedFailure{PlatformCall::Read, 1, row.status, {}});
    b.runtime.platform.add(PlannedFailure{PlatformCall::Read, 3, row.status, {}});
    EXPECT_EQ(code_of([&] { end_of_file(b.rt.channels, 1); }), row.error);

    // Fails at the second block: the target keeps its value and the bytes of the
    // first block are gone.
    std::string line = "keep";
    EXPECT_EQ(code_of([&] { read_line(b.rt.channels, 1, line); }), row.error);
    EXPECT_EQ(line, "keep");
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, std::string(88, 'b'));
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(end_of_file(b.rt.channels, 1), -1);
  }
}

TEST(TextInputTest, CloseChannelsGoesFromTheLastListedToTheFirst) {
  OpenBoard b("abc\r\n");
  open_channel(b.rt.channels, "in.txt", 2, -1, kInput);
  open_channel(b.rt.channels, "in.txt", 3, -1, kInput);
  // The first close fails: only the last listed channel has been closed.
  b.runtime.platform.add(PlannedFailure{
      PlatformCall::Close, 1, PlatformStatus::failed(FailureKind::AccessDenied), {}});
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1, 2, 3}); }), err::kPathFileAccessError);
  EXPECT_EQ(b.rt.channels.open_numbers(), (std::vector<int>{1, 2}));

  b.runtime.platform.add(PlannedFailure{
      PlatformCall::Close, 2, PlatformStatus::failed(FailureKind::SharingViolation), {}});
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1, 2}); }), err::kPermissionDenied);
  EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{1});

  // Numbers that are not open are passed over.
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {9, 1, 200, 0, 256}); }), 0);
  EXPECT_TRUE(b.rt.channels.open_numbers().empty());
  EXPECT_EQ(b.runtime.platform.calls(PlatformCall::Close), 3);
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1}); }), 0);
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
    EXPECT_EQ(end_of_file(b.rt.channels, 1), 0);
  EXPECT_EQ(platform.calls(PlatformCall::Read), 1);

  int lines = 0;
  while (end_of_file(b.rt.channels, 1) == 0) {
    std::string line;
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, "abcdefgh");
    ++lines;
  }
  EXPECT_EQ(lines, 130);
  // 512 + 512 + 276 bytes, then the read of 0 bytes that finds the end.
  EXPECT_EQ(platform.calls(PlatformCall::Read), 4);
  EXPECT_EQ(end_of_file(b.rt.channels, 1), -1);
  EXPECT_EQ(platform.calls(PlatformCall::Read), 4) << "the end, once met, is kept";
}

TEST(TextInputTest, APositiveRecordLengthSetsTheBlockSize) {
  TempFolder board;
  board.write("in.txt", std::string(40, 'z'));
  BoardRuntime runtime(board);
  open_channel(runtime.rt.channels, "in.txt", 1, 16, kInput);
  std::string line;
  read_line(runtime.rt.channels, 1, line);
  EXPECT_EQ(line, std::string(40, 'z'));
  EXPECT_EQ(runtime.platform.calls(PlatformCall::Read), 4);  // 16 + 16 + 8, then 0
}

}  // namespace
}  // namespace kestrune
