// Writing text channels: the 512-byte transfer block, the cut of the old contents
// at the first write-out, line ends, the selection, and the failures of opening,
// writing and closing.
#include "files/text_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;
using namespace std::string_literals;

constexpr int kInput = 1;
constexpr int kOutput = 2;

using test::code_of;

using Sizes = std::vector<std::size_t>;

// A board whose out.txt is open for output on channel 3. The run reads a folder once,
// so the other files of the board are there before it.
struct OutputBoard {
  explicit OutputBoard(const char* old_contents = nullptr,
                       const std::vector<std::pair<std::string, std::string>>& others = {}) {
    if (old_contents != nullptr) board.write("out.txt", old_contents);
    for (const auto& [name, bytes] : others)
      board.write(name, bytes);
    open_channel(rt.channels, "out.txt", 3, -1, kOutput);
  }
  void write(const std::string& text, bool line_end = false) {
    select_output(rt.channels, 3);
    write_to_selected(rt.channels, text, line_end);
  }
  std::string file() const { return board.read("out.txt"); }

  TempFolder board;
  BoardRuntime runtime{board};
  Runtime& rt = runtime.rt;
  FaultyPlatform& platform = runtime.platform;
};

// Letters in a cycle of 23, so that a lost, doubled or shifted block shows.
std::string counting(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>('a' + i % 23));
  return s;
}

TEST(TextOutputTest, BytesReachTheFileIn512BytePieces) {
  OutputBoard b;
  const std::string text = counting(1000);
  b.write(text.substr(0, 512));
  EXPECT_EQ(b.platform.write_sizes(), Sizes{}) << "a full block waits for a further byte";
  b.write(text.substr(512, 1));
  EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 512})) << "the cut, then the full block";
  EXPECT_FALSE(b.board.exists("out.txt")) << "a new file takes its name when it is complete";
  b.write(text.substr(513));
  EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 512}));
  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 512, 488}));
  EXPECT_EQ(b.file(), text);
}

// A line with its CR LF: wherever in the line end the block fills, it is written
// out only when a further byte comes.
TEST(TextOutputTest, APlatformThatTakesLargerPiecesGetsWholeBlocksOf512InOne) {
  for (const std::size_t largest : {std::size_t{2048}, std::size_t{2100}}) {
    SCOPED_TRACE(largest);
    TempFolder board;
    BoardRuntime runtime{board};
    runtime.platform.set_largest_write(largest);
    open_channel(runtime.rt.channels, "out.txt", 3, -1, kOutput);
    select_output(runtime.rt.channels, 3);
    const std::string text = counting(5000);
    write_to_selected(runtime.rt.channels, text, false);
    close_channels(runtime.rt.channels, {3});
    EXPECT_EQ(runtime.platform.write_sizes(), (Sizes{0, 2048, 2048, 904}));
    EXPECT_EQ(board.read("out.txt"), text);
  }
}

TEST(TextOutputTest, LineEndsOnBothSidesOfTheBlockBound) {
  for (const std::size_t length : {509u, 510u, 511u, 512u, 513u}) {
    SCOPED_TRACE(length);
    OutputBoard b;
    const std::string text = counting(length);
    b.write(text, true);
    EXPECT_EQ(b.platform.write_sizes(), length + 2 > 512 ? (Sizes{0, 512}) : Sizes{});
    b.write("x", true);
    close_channels(b.rt.channels, {3});
    EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 512, length + 5 - 512}));
    EXPECT_EQ(b.file(), text + "\r\nx\r\n");
  }
}

TEST(TextOutputTest, OldContentsStayUntilTheNewFileIsComplete) {
  OutputBoard b("old line\r\nmore\r\n");
  b.write(std::string(300, 'n'), true);
  // A second channel sees the old contents: nothing has been written out yet.
  open_channel(b.rt.channels, "out.txt", 2, -1, kInput);
  std::string line;
  read_line(b.rt.channels, 2, line);
  EXPECT_EQ(line, "old line");
  close_channels(b.rt.channels, {2});
  EXPECT_EQ(b.file(), "old line\r\nmore\r\n");

  b.write(std::string(300, 'n'), true);  // passes 512 bytes: the first write-out
  EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 512}));
  EXPECT_EQ(b.file(), "old line\r\nmore\r\n") << "the name keeps the old file until the close";
  close_channels(b.rt.channels, {3});
  const std::string line302 = std::string(300, 'n') + "\r\n";
  EXPECT_EQ(b.file(), line302 + line302);
}

TEST(TextOutputTest, AChannelThatReceivesNothingLeavesAnEmptyFile) {
  for (const char* old : {static_cast<const char*>(nullptr), "old contents\r\n"}) {
    SCOPED_TRACE(old == nullptr ? "new file" : "existing file");
    OutputBoard b(old);
    close_channels(b.rt.channels, {3});
    EXPECT_TRUE(b.board.exists("out.txt"));
    EXPECT_EQ(b.file(), "");
    EXPECT_EQ(b.platform.write_sizes(), Sizes{0});
  }
}

TEST(TextOutputTest, TextIsWrittenAsItStands) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, bool>> writes;  // text, line end
    std::string file;
  };
  const std::string long_text = counting(300);
  const std::vector<Row> rows = {
      {"300 bytes and a line end", {{long_text, true}}, long_text + "\r\n"},
      {"CR LF inside", {{"one\r\n   two\r\nthree", true}}, "one\r\n   two\r\nthree\r\n"},
      {"empty text with a line end", {{"", true}}, "\r\n"},
      {"without line ends", {{"ab", false}, {"", false}, {"cd", false}}, "abcd"},
      {"parts of one line", {{"ab", false}, {"cd", true}, {"ef", true}}, "abcd\r\nef\r\n"},
      {"control bytes as they stand", {{"a\x1A\0\nb"s, true}}, "a\x1A\0\nb\r\n"s},
      {"2,000 bytes in one text", {{counting(2000), true}}, counting(2000) + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OutputBoard b;
    for (const auto& [text, line_end] : row.writes)
      b.write(text, line_end);
    close_channels(b.rt.channels, {3});
    EXPECT_EQ(printable(b.file()), printable(row.file));
  }
}

TEST(TextOutputTest, SelectOutputNeedsAnOpenOutputChannel) {
  OutputBoard b(nullptr, {{"in.txt", "abc\r\n"}});
  open_channel(b.rt.channels, "in.txt", 1, -1, kInput);
  for (int number : {7, 0, 256, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(code_of([&] { select_output(b.rt.channels, number); }), err::kBadFileNameOrNumber);
  }
  EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 1); }), err::kBadFileMode);
  EXPECT_EQ(b.rt.channels.selected(), 0) << "a refused selection leaves none";
  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), "");
}

TEST(TextOutputTest, DiskFullFreesTheChannelAndTheNameKeepsItsFile) {
  struct Row {
    const char* what;
    std::size_t bytes;  // written before the close
    int short_call;     // the write that comes out short (the cut is call 1)
    std::size_t written;
    bool fails_at_close;
  };
  const std::vector<Row> rows = {
      {"second block while writing", 1100, 3, 0, false},
      {"first block while writing", 600, 2, 0, false},
      {"partly written block", 1100, 3, 100, false},
      {"last block at close", 700, 3, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OutputBoard b("old contents that go\r\n");
    b.platform.add(PlannedFailure{PlatformCall::Write, row.short_call, {}, row.written});
    const std::string text = counting(row.bytes);
    EXPECT_EQ(code_of([&] { b.write(text); }), row.fails_at_close ? 0 : err::kDiskFull);
    if (!row.fails_at_close) {
      EXPECT_TRUE(b.rt.channels.open_numbers().empty()) << "freed before the error";
      EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 3); }), err::kBadFileNameOrNumber);
    }
    EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }),
              row.fails_at_close ? err::kDiskFull : 0);
    EXPECT_TRUE(b.rt.channels.open_numbers().empty());
    // The unfinished new file never takes the name: it keeps what it held.
    EXPECT_EQ(b.file(), "old contents that go\r\n");
    EXPECT_EQ(b.platform.calls(PlatformCall::Close), 0);
    EXPECT_EQ(b.platform.calls(PlatformCall::Discard), 1) << "the new file was given up";
  }
}

TEST(TextOutputTest, ARefusedWriteWhileWritingTakesTheTransferColumnAndLeavesTheChannelOpen) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    OutputBoard b;
    b.platform.add(PlannedFailure{PlatformCall::Write, 2, failure.status, {}});
    EXPECT_EQ(code_of([&] { b.write(counting(600)); }),
              run_error_for(FileOperation::Transfer, failure.status));
    EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{3});
    b.write("after", true);
    close_channels(b.rt.channels, {3});
    const std::string file = b.file();
    EXPECT_EQ(file.substr(file.size() - 7), "after\r\n");
  }
}

// After a refused cut or write while writing, the close at the end of the run cuts
// the old contents and writes the kept block: no old tail, no lost bytes.
TEST(TextOutputTest, ARefusedWriteOutIsDoneAgainByTheClose) {
  for (int refused_call : {1, 2}) {  // 1: the cut of the old contents, 2: the block
    SCOPED_TRACE(refused_call == 1 ? "cut refused" : "block refused");
    const std::string old_contents(2000, 'o');
    OutputBoard b(old_contents.c_str());
    b.platform.add(PlannedFailure{
        PlatformCall::Write, refused_call, PlatformStatus::failed(FailureKind::AccessDenied), {}});
    EXPECT_EQ(code_of([&] { b.write(counting(600)); }), err::kPathFileAccessError);
    EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }), 0);
    EXPECT_EQ(b.file(), counting(512));
  }
}

TEST(TextOutputTest, ARefusedWriteOrCloseAtCloseTakesTheTransferColumnAndFreesTheChannel) {
  struct Place {
    const char* what;
    PlatformCall service;
    int call;
  };
  const std::vector<Place> places = {
      {"the cut of the old contents", PlatformCall::Write, 1},
      {"the write of the block", PlatformCall::Write, 2},
      {"the close", PlatformCall::Close, 1},
  };
  for (const Place& place : places) {
    for (const auto& failure : test::every_platform_failure()) {
      SCOPED_TRACE(std::string(place.what) + ": " + failure.name);
      OutputBoard b;
      b.write("line", true);
      // Counted from the calls so far: creating the file closed it once.
      b.platform.add(PlannedFailure{
          place.service, b.platform.calls(place.service) + place.call, failure.status, {}});
      EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }),
                run_error_for(FileOperation::Transfer, failure.status));
      EXPECT_TRUE(b.rt.channels.open_numbers().empty());
      EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 3); }), err::kBadFileNameOrNumber);
    }
  }
}

TEST(TextOutputTest, AFailedMoveToTheEndTakesItsColumnAndKeepsTheChannelOpen) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    OutputBoard b;
    b.write("line", true);
    b.platform.add(PlannedFailure{PlatformCall::SeekToEnd, 1, failure.status, {}});
    EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }),
              run_error_for(FileOperation::SeekToEnd, failure.status));
    EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{3});
    EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 6}))
        << "the block was written out before the move";
    b.write("more", true);
    close_channels(b.rt.channels, {3});
    EXPECT_EQ(b.file(), "line\r\nmore\r\n");
    EXPECT_TRUE(b.rt.channels.open_numbers().empty());
  }
}

// The open of an existing file, the first open of a new one, and its create: each
// failure takes the open-for-output column, except the "file not found" of the open,
// which is how a new file is found to be new: it is created.
TEST(TextOutputTest, OpeningForOutputTakesTheOpenForOutputColumn) {
  struct Place {
    const char* what;
    bool file_exists;
    PlatformCall service;
  };
  const std::vector<Place> places = {
      {"open of an existing file", true, PlatformCall::OpenFile},
      {"first open of a new file", false, PlatformCall::OpenFile},
      {"create of a new file", false, PlatformCall::CreateFile},
  };
  for (const Place& place : places) {
    for (const auto& failure : test::every_platform_failure()) {
      SCOPED_TRACE(std::string(place.what) + ": " + failure.name);
      TempFolder board;
      if (place.file_exists) board.write("out.txt", "old\r\n");
      BoardRuntime runtime(board);
      runtime.platform.add(PlannedFailure{place.service, 1, failure.status, {}});
      const bool creates = place.service == PlatformCall::OpenFile &&
                           failure.status.kind == FailureKind::FileNotFound;
      EXPECT_EQ(code_of([&] { open_channel(runtime.rt.channels, "out.txt", 3, -1, kOutput); }),
                creates ? 0 : run_error_for(FileOperation::OpenForOutput, failure.status));
      if (creates) {
        EXPECT_EQ(runtime.platform.calls(PlatformCall::CreateFile), 1);
        EXPECT_EQ(code_of([&] { close_channels(runtime.rt.channels, {3}); }), 0);
        EXPECT_EQ(board.read("out.txt"), "");
        continue;
      }
      EXPECT_TRUE(runtime.rt.channels.open_numbers().empty());
      if (place.file_exists) {
        EXPECT_EQ(board.read("out.txt"), "old\r\n") << "a failed open leaves the file as it was";
      } else {
        EXPECT_FALSE(board.exists("out.txt")) << "a failed open leaves no file";
      }
    }
  }
}

// A new file is written under the handle of its creation: it is not closed and opened
// again, so it never stands empty under its name. Without a name to take its letter
// case from, it is named in lower case.
TEST(TextOutputTest, ANewFileIsWrittenUnderTheHandleOfItsCreation) {
  TempFolder board;
  board.make_folder("bbs");
  BoardRuntime runtime(board);
  open_channel(runtime.rt.channels, "c:\\bbs\\files.bbs", 3, -1, kOutput);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::OpenFile), 1);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::CreateFile), 1);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::Close), 0);
  EXPECT_EQ(board.list("bbs"), std::vector<std::string>{});
  close_channels(runtime.rt.channels, {3});
  EXPECT_EQ(board.list("bbs"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(board.read("bbs/files.bbs"), "");
}

TEST(TextOutputTest, TheHostRefusesReadOnlyFilesFoldersAndMissingDirectories) {
  TempFolder board;
  board.write("locked.txt", "kept\r\n");
  board.set_read_only("locked.txt");
  board.make_folder("area");
  BoardRuntime runtime(board);
  Runtime& rt = runtime.rt;
  EXPECT_EQ(code_of([&] { open_channel(rt.channels, "locked.txt", 3, -1, kOutput); }),
            err::kPathFileAccessError);
  EXPECT_EQ(board.read("locked.txt"), "kept\r\n");
  EXPECT_EQ(code_of([&] { open_channel(rt.channels, "AREA", 3, -1, kOutput); }),
            err::kPathFileAccessError);
  EXPECT_EQ(code_of([&] { open_channel(rt.channels, "nodir\\out.txt", 3, -1, kOutput); }),
            err::kPathNotFound);
  EXPECT_TRUE(rt.channels.open_numbers().empty());
  EXPECT_EQ(board.list(), (std::vector<std::string>{"area", "locked.txt"}));
  EXPECT_EQ(board.list("area"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrune
