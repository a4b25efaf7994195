// The end of the run: every channel still open is closed, what the run changed is
// flushed, and a failure there is reported at the closing address.
#include "runtime/end_of_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "errors/error_report.h"
#include "errors/failure_table.h"
#include "files/opening_and_closing.h"
#include "files/text_output.h"
#include "runtime/write_text.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;

// Every end_run call here gets this address, and the expected reports are built with it.
constexpr Address kClosing{0x01B8};

TEST(EndRun, AFailedFlushTakesTheTransferColumnAndIsReportedAtTheClosingAddress) {
  // Each failure gets a fresh board and runtime, because the platform's call counts start at zero
  // only in a new one and the plan below names call 1.
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    TempFolder board;
    BoardRuntime b(board);
    // No channel is opened in this test, so the failure comes from the flush and not from a close.
    b.platform.add(PlannedFailure{PlatformCall::FlushChanges, 1, failure.status, {}});
    const std::optional<RunError> returned = end_run(b.rt, kClosing);
    // The expected code comes from the failure table's Transfer column for the same status, so the
    // test follows the table instead of repeating its numbers.
    const RunError reported{run_error_for(FileOperation::Transfer, failure.status), kClosing};
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->code, reported.code);
    EXPECT_EQ(returned->address, kClosing);
    EXPECT_EQ(b.output.bytes(), error_report_bytes(reported));
    EXPECT_EQ(b.keyboard.waits(), 0) << "a redirected run shows no key prompt";
  }
}

TEST(EndRun, ClosesEveryChannelAndGoesOnAfterAFailedClose) {
  TempFolder board;
  BoardRuntime b(board);
  for (int number : {2, 3}) {
    open_channel(b.rt.channels, "out" + std::to_string(number) + ".txt", number, -1, 2);
    // Selected anew in each round, since the line end written below clears the selection.
    select_output(b.rt.channels, number);
    write_text(b.rt, "line", true);
  }
  // Channel 3 is closed first; its close fails.
  b.platform.add(PlannedFailure{PlatformCall::Close,
                                b.platform.calls(PlatformCall::Close) + 1,
                                PlatformStatus::failed(FailureKind::AccessDenied),
                                {}});
  // The planned close is counted from those already made: after n closes, number n + 1 fails,
  // which is the first one end_run makes.
  const std::optional<RunError> returned = end_run(b.rt, kClosing);
  ASSERT_TRUE(returned.has_value()) << "the first failure is returned";
  EXPECT_EQ(returned->code, err::kPathFileAccessError);
  // The channel whose close failed must not stay open either.
  EXPECT_TRUE(b.rt.channels.open_numbers().empty());
  // Equality with a single report also shows that the steps after the failure print nothing more.
  EXPECT_EQ(b.output.bytes(), error_report_bytes(RunError{err::kPathFileAccessError, kClosing}));
  // Channel 2 is closed after the failure, and its text still has to reach the file.
  EXPECT_EQ(board.read("out2.txt"), "line\r\n");
}

TEST(EndRun, ANormalEndReportsNothing) {
  TempFolder board;
  BoardRuntime b(board);
  open_channel(b.rt.channels, "out.txt", 3, -1, 2);
  EXPECT_FALSE(end_run(b.rt, kClosing).has_value());
  EXPECT_EQ(b.output.bytes(), "");
  EXPECT_EQ(board.read("out.txt"), "");
}

}  // namespace
}  // namespace kestrune
