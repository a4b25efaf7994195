// Writing text channels: the 512-byte transfer block, the cut of the old contents
// at the first write-out, line ends, the selection, and every failure of opening,
// writing and closing.
#include "files/text_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "runtime/write_text.h"
#include "support/test_support.h"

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
    write_text(rt, text, line_end);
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
    EXPECT_EQ(b.runtime.output.bytes(), "") << "nothing reaches the console";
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
  // A refused selection leaves none: the text goes to the console.
  write_text(b.rt, "to the console", true);
  EXPECT_EQ(b.runtime.output.bytes(), "to the console\r\n");
  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), "");
}

TEST(TextOutputTest, TheSelectionLastsUntilALineEndOrAClose) {
  OutputBoard b;
  open_channel(b.rt.channels, "other.txt", 4, -1, kOutput);
  const std::string& console = b.runtime.output.bytes();

  write_text(b.rt, "before any selection", true);
  EXPECT_EQ(console, "before any selection\r\n");

  select_output(b.rt.channels, 3);
  write_text(b.rt, "a", false);
  write_text(b.rt, "b", true);  // still selected; the line end clears the selection
  write_text(b.rt, "c", true);
  EXPECT_EQ(console, "before any selection\r\nc\r\n");

  // Closing any channel clears the selection, also of a channel it does not close.
  select_output(b.rt.channels, 3);
  write_text(b.rt, "d", false);
  close_channels(b.rt.channels, {4});
  write_text(b.rt, "e", true);
  EXPECT_EQ(console, "before any selection\r\nc\r\ne\r\n");

  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), "ab\r\nd");
  EXPECT_EQ(b.board.read("other.txt"), "");
}

TEST(TextOutputTest, AFileOpenOnAnyChannelCannotBeOpenedForOutput) {
  struct Row {
    const char* what;
    int first_mode;
    std::string second_name;
  };
  const std::vector<Row> rows = {
      {"open for input", kInput, "DATA.TXT"},
      {"open for output", kOutput, "data.txt"},
      {"same FullPath, other spelling", kInput, "c:\\sub\\..\\Data.Txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("data.txt", "keep\r\n");
    board.make_folder("sub");
    BoardRuntime runtime(board);
    open_channel(runtime.rt.channels, "data.txt", 1, -1, row.first_mode);
    EXPECT_EQ(code_of([&] { open_channel(runtime.rt.channels, row.second_name, 3, -1, kOutput); }),
              err::kFileAlreadyOpen);
    EXPECT_EQ(runtime.rt.channels.open_numbers(), std::vector<int>{1});
    EXPECT_EQ(runtime.platform.calls(PlatformCall::OpenFile), 1) << "the file is not touched";
    // Another file may be opened for output; the same file for input may too.
    open_channel(runtime.rt.channels, "new.txt", 3, -1, kOutput);
    open_channel(runtime.rt.channels, "data.txt", 4, -1, kInput);
    close_channels(runtime.rt.channels, {1, 3, 4});
    if (row.first_mode == kInput) {
      EXPECT_EQ(board.read("data.txt"), "keep\r\n");
    }
  }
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

TEST(TextOutputTest, ARefusedWriteWhileWritingLeavesTheChannelOpen) {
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
      {"no reason given", PlatformStatus::failed(FailureKind::NoHandleFree),
       err::kPathFileAccessError},
      {"write-protected disk", PlatformStatus::critical(DeviceFault::WriteProtected),
       err::kPermissionDenied},
      {"drive not ready", PlatformStatus::critical(DeviceFault::DriveNotReady), err::kDiskNotReady},
      {"write fault", PlatformStatus::critical(DeviceFault::WriteFault), err::kDeviceFault},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OutputBoard b;
    b.platform.add(PlannedFailure{PlatformCall::Write, 2, row.status, {}});
    EXPECT_EQ(code_of([&] { b.write(counting(600)); }), row.error);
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

TEST(TextOutputTest, ARefusedWriteOrCloseAtCloseFreesTheChannel) {
  struct Row {
    const char* what;
    PlatformCall service;
    int call;
    PlatformStatus status;
    std::uint16_t error;
  };
  const std::vector<Row> rows = {
      {"cut refused", PlatformCall::Write, 1, PlatformStatus::failed(FailureKind::SharingViolation),
       err::kPermissionDenied},
      {"write refused", PlatformCall::Write, 2, PlatformStatus::failed(FailureKind::AccessDenied),
       err::kPathFileAccessError},
      {"write on a write-protected disk", PlatformCall::Write, 2,
       PlatformStatus::critical(DeviceFault::WriteProtected), err::kPermissionDenied},
      {"close refused, sharing", PlatformCall::Close, 1,
       PlatformStatus::failed(FailureKind::LockViolation), err::kPermissionDenied},
      {"close refused", PlatformCall::Close, 1, PlatformStatus::failed(FailureKind::AccessDenied),
       err::kPathFileAccessError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OutputBoard b;
    b.write("line", true);
    // Counted from the calls so far: creating the file closed it once.
    b.platform.add(
        PlannedFailure{row.service, b.platform.calls(row.service) + row.call, row.status, {}});
    EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }), row.error);
    EXPECT_TRUE(b.rt.channels.open_numbers().empty());
    EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 3); }), err::kBadFileNameOrNumber);
  }
}

TEST(TextOutputTest, AFailedMoveToTheEndKeepsTheChannelOpen) {
  OutputBoard b;
  b.write("line", true);
  b.platform.add(PlannedFailure{
      PlatformCall::SeekToEnd, 1, PlatformStatus::failed(FailureKind::AccessDenied), {}});
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {3}); }), err::kBadRecordNumber);
  EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{3});
  EXPECT_EQ(b.platform.write_sizes(), (Sizes{0, 6})) << "the block was written out before the move";
  b.write("more", true);
  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), "line\r\nmore\r\n");
  EXPECT_TRUE(b.rt.channels.open_numbers().empty());
}

TEST(TextOutputTest, OpeningForOutputFailsWithItsRunErrors) {
  struct Row {
    const char* what;
    std::vector<PlannedFailure> faults;
    std::uint16_t error;
  };
  using PS = PlatformStatus;
  using FK = FailureKind;
  const std::vector<Row> rows = {
      {"open: sharing",
       {{PlatformCall::OpenFile, 1, PS::failed(FK::SharingViolation), {}}},
       err::kPermissionDenied},
      {"open: lock",
       {{PlatformCall::OpenFile, 1, PS::failed(FK::LockViolation), {}}},
       err::kPermissionDenied},
      {"open: access denied",
       {{PlatformCall::OpenFile, 1, PS::failed(FK::AccessDenied), {}}},
       err::kPathFileAccessError},
      {"open: path not found",
       {{PlatformCall::OpenFile, 1, PS::failed(FK::PathNotFound), {}}},
       err::kPathNotFound},
      {"open: no handle free",
       {{PlatformCall::OpenFile, 1, PS::failed(FK::NoHandleFree), {}}},
       err::kTooManyFiles},
      {"open: drive not ready",
       {{PlatformCall::OpenFile, 1, PS::critical(DeviceFault::DriveNotReady), {}}},
       err::kDiskNotReady},
      {"create: no directory entry",
       {{PlatformCall::CreateFile, 1, PS::failed(FK::NoDirectoryEntry), {}}},
       err::kTooManyFiles},
      {"create: file not found",
       {{PlatformCall::CreateFile, 1, PS::failed(FK::FileNotFound), {}}},
       err::kFileNotFound},
      {"create: access denied",
       {{PlatformCall::CreateFile, 1, PS::failed(FK::AccessDenied), {}}},
       err::kPathFileAccessError},
      {"create: no handle free",
       {{PlatformCall::CreateFile, 1, PS::failed(FK::NoHandleFree), {}}},
       err::kTooManyFiles},
      {"create: write-protected",
       {{PlatformCall::CreateFile, 1, PS::critical(DeviceFault::WriteProtected), {}}},
       err::kPermissionDenied},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    BoardRuntime runtime(board);
    for (const PlannedFailure& f : row.faults)
      runtime.platform.add(f);
    EXPECT_EQ(code_of([&] { open_channel(runtime.rt.channels, "out.txt", 3, -1, kOutput); }),
              row.error);
    EXPECT_TRUE(runtime.rt.channels.open_numbers().empty());
    EXPECT_FALSE(board.exists("out.txt")) << "a failed open leaves no file";
  }
  // A new file is written under the handle of its creation: it is not closed and
  // opened again, so it never stands empty under its name.
  TempFolder board;
  BoardRuntime runtime(board);
  open_channel(runtime.rt.channels, "out.txt", 3, -1, kOutput);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::OpenFile), 1);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::CreateFile), 1);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::Close), 0);
  EXPECT_FALSE(board.exists("out.txt"));
  close_channels(runtime.rt.channels, {3});
  EXPECT_EQ(board.read("out.txt"), "");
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
