// What the run tells its caller: whether it ended with an error report, whichever
// step reported it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "listing/run_driver.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;

TEST(RunOutcome, TellsACompletedRunFromOneThatReported) {
  struct Row {
    const char* what;
    bool control_file;
    bool listing;
    std::optional<PlannedFailure> failure;
    RunOutcome outcome;
  };
  // Only the first row completes. Each other row changes one thing about it, so a wrong outcome
  // points at that one condition.
  const std::vector<Row> rows = {
      {"every area sorted, no backup yet", true, true, std::nullopt, RunOutcome::Completed},
      {"no control file", false, true, std::nullopt, RunOutcome::EndedWithReport},
      {"an area without a listing", true, false, std::nullopt, RunOutcome::EndedWithReport},
      {"a refused read of the listing", true, true,
       PlannedFailure{PlatformCall::Read, 2, PlatformStatus::failed(FailureKind::AccessDenied),
                      std::nullopt},
       RunOutcome::EndedWithReport},
      {"a failure to flush at the very end", true, true,
       PlannedFailure{PlatformCall::FlushChanges, 1,
                      PlatformStatus::critical(DeviceFault::WriteFault), std::nullopt},
       RunOutcome::EndedWithReport},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder for each row keeps the files of one run out of the next.
    TempFolder board;
    if (row.control_file) board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.make_folder("area");
    // B.ZIP stands before A.ZIP, so the listing is out of order and the run has entries to move.
    if (row.listing) board.write("area/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
    BoardRuntime b(board);
    if (row.failure) b.platform.add(*row.failure);
    EXPECT_EQ(run(b.rt), row.outcome);
    const bool reported =
        b.output.bytes().find(" in line 0 of module KESTRUNE") != std::string::npos;
    // The printed output is checked apart from the returned value, and in both directions: a row
    // that expects Completed also fails if the report text appears, and one that expects
    // EndedWithReport fails if it is absent.
    EXPECT_EQ(reported, row.outcome == RunOutcome::EndedWithReport);
  }
}

}  // namespace
}  // namespace kestrune
