// Opening and closing channels: the checks of open_channel and their order, the
// record length, a file open for output only once, closing in reverse order, and
// holding a file for the run.
#include "files/opening_and_closing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/text_input.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::code_of;
using test::OpenBoard;
using test::TempFolder;

// Runs open_channel, close_channels and hold_for_this_run on temporary folders and checks both the
// RunError each one gives and the channels left open afterwards. Planned failures make a chosen
// platform call fail, and the platform's call counts show which steps were reached. Those counts
// run on through a whole test, so the order of its statements decides which call a planned failure
// hits.
constexpr int kInput = 1;
constexpr int kOutput = 2;

// The name is judged first, then the number, then whether the channel is taken, then the record
// length and the mode, and the file itself last. In "already open before the mode" channel 1 is
// taken and mode 3 is invalid, and the result is File already open.
TEST(OpenChannel, ChecksItsArgumentsInOrder) {
  struct Row {
    const char* what;
    std::string name;
    int number;
    int record_length;
    std::uint16_t error;
    // Last and with a default, so that a row that leaves it out opens for input and cannot be
    // refused for its mode.
    int mode = kInput;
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
      {"mode 0", "in.txt", 2, -1, err::kIllegalFunctionCall, 0},
      {"mode 3", "in.txt", 2, -1, err::kIllegalFunctionCall, 3},
      {"already open before the mode", "other.txt", 1, -1, err::kFileAlreadyOpen, 3},
      {"mode before the file", "missing.txt", 2, -1, err::kIllegalFunctionCall, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenBoard b("abc\r\n");
    EXPECT_EQ(code_of([&] {
                open_channel(b.rt.channels, row.name, row.number, row.record_length, row.mode);
              }),
              row.error);
    // A refused opening must not leave its number in the table, nor drop the channel that was
    // already there.
    EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{1});
    std::string line;
    read_line(b.rt.channels, 1, line);
    EXPECT_EQ(line, "abc") << "channel 1 is untouched";
  }
}

TEST(OpenChannel, APositiveRecordLengthSetsTheBlockSize) {
  TempFolder board;
  board.write("in.txt", std::string(40, 'z'));
  BoardRuntime runtime(board);
  open_channel(runtime.rt.channels, "in.txt", 1, 16, kInput);
  std::string line;
  read_line(runtime.rt.channels, 1, line);
  EXPECT_EQ(line, std::string(40, 'z'));
  // The 40 bytes hold no line end, so read_line goes on until a read returns nothing, which makes
  // the fourth call.
  EXPECT_EQ(runtime.platform.calls(PlatformCall::Read), 4);  // 16 + 16 + 8, then 0
}

TEST(OpenChannel, AFileOpenOnAnyChannelCannotBeOpenedForOutput) {
  struct Row {
    const char* what;
    int first_mode;
    std::string second_name;
  };
  // Names are compared as FullPaths, not as typed: c:\sub\..\Data.Txt becomes C:\DATA.TXT, the
  // same as data.txt on channel 1.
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
    // Channel 1 still has data.txt open, in one row for output, and this opening must pass: the
    // rule refuses only a further opening for output.
    open_channel(runtime.rt.channels, "data.txt", 4, -1, kInput);
    close_channels(runtime.rt.channels, {1, 3, 4});
    // After a first opening for output the old content is not expected to remain, so only the
    // input rows compare it.
    if (row.first_mode == kInput) {
      EXPECT_EQ(board.read("data.txt"), "keep\r\n");
    }
  }
}

TEST(CloseChannels, GoFromTheLastListedToTheFirst) {
  OpenBoard b("abc\r\n");
  open_channel(b.rt.channels, "in.txt", 2, -1, kInput);
  open_channel(b.rt.channels, "in.txt", 3, -1, kInput);
  // The first close fails: only the last listed channel has been closed.
  b.runtime.platform.add(PlannedFailure{
      PlatformCall::Close, 1, PlatformStatus::failed(FailureKind::AccessDenied), {}});
  // Channel 3 is closed first and fails. It leaves the table all the same, and the error ends the
  // loop before channels 2 and 1.
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1, 2, 3}); }), err::kPathFileAccessError);
  EXPECT_EQ(b.rt.channels.open_numbers(), (std::vector<int>{1, 2}));

  // The failed close of channel 3 was call 1, so call 2 is the close of channel 2.
  b.runtime.platform.add(PlannedFailure{
      PlatformCall::Close, 2, PlatformStatus::failed(FailureKind::SharingViolation), {}});
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1, 2}); }), err::kPermissionDenied);
  EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{1});

  // Numbers that are not open are passed over.
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {9, 1, 200, 0, 256}); }), 0);
  EXPECT_TRUE(b.rt.channels.open_numbers().empty());
  // One call each for channels 3, 2 and 1: a failed close is not tried again, and numbers that are
  // not open never reach the platform.
  EXPECT_EQ(b.runtime.platform.calls(PlatformCall::Close), 3);
  EXPECT_EQ(code_of([&] { close_channels(b.rt.channels, {1}); }), 0);
}

TEST(HoldForThisRun, AFailureTakesTheOpenForInputColumnAndLeavesTheChannelOpen) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    OpenBoard b("abc\r\n");
    EXPECT_EQ(code_of([&] { hold_for_this_run(b.rt.channels, 1); }), 0);
    // The successful hold above was call 1, so the failure meets the second hold of the same
    // channel.
    b.runtime.platform.add(PlannedFailure{PlatformCall::HoldForRun, 2, failure.status, {}});
    EXPECT_EQ(code_of([&] { hold_for_this_run(b.rt.channels, 1); }),
              run_error_for(FileOperation::OpenForInput, failure.status));
    EXPECT_EQ(b.rt.channels.open_numbers(), std::vector<int>{1});
  }
  TempFolder board;
  BoardRuntime runtime(board);
  EXPECT_EQ(code_of([&] { hold_for_this_run(runtime.rt.channels, 1); }), err::kBadFileNameOrNumber);
}

}  // namespace
}  // namespace kestrune
