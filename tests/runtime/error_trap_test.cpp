// The error trap: its four states, handing RunErrors to the handler, going on at
// the next step, and ending with the report of the failing step.
#include "runtime/error_trap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "errors/run_error.h"
#include "listing/step_addresses.h"

namespace kestrune {
namespace {

using State = ErrorTrap::State;

// What the handlers below saw. The trap takes a plain function, so the record of
// one test lives here and is reset by the fixture.
struct HandlerLog {
  int calls = 0;
  std::vector<State> states;
  std::vector<std::uint16_t> codes;
};
HandlerLog g_log;

void note(ErrorTrap& trap) {
  ++g_log.calls;
  g_log.states.push_back(trap.state());
  g_log.codes.push_back(trap.current_error());
}

// The program's own policy: a missing file is passed over, anything else ends the run.
void pass_over_53(ErrorTrap& trap) {
  note(trap);
  if (trap.current_error() == err::kFileNotFound) trap.resume_next();
  trap.clear_error_trap();
}

// A handler that fails itself while it handles.
void raise_while_handling(ErrorTrap& trap) {
  note(trap);
  throw RunError{err::kPermissionDenied, at::CloseControlFile};
}

// A handler that performs a step of its own, which fails with 53.
void step_failing_with_53(ErrorTrap& trap) {
  note(trap);
  perform_step(trap, at::CompletionMove, [] { raise_run_error(err::kFileNotFound); });
  trap.resume_next();
}

// A handler that neither goes on nor switches trapping off.
void just_return(ErrorTrap& trap) {
  note(trap);
}

class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = {}; }

  // Runs one step that fails with `code`; returns when the run goes on after it.
  void step_fails(std::uint16_t code, Address address) {
    bool rest_of_step_ran = false;
    perform_step(trap_, address, [&] {
      raise_run_error(code);
      rest_of_step_ran = true;
    });
    EXPECT_FALSE(rest_of_step_ran) << "the rest of a failing step is skipped";
  }

  // The error the run ends with, from a step that fails with `code` at `address`.
  RunError ending_of(std::uint16_t code, Address address) {
    try {
      step_fails(code, address);
    } catch (const ReportAndEnd& ending) {
      return ending.error;
    }
    ADD_FAILURE() << "error " << code << " did not end the run";
    return {};
  }

  ErrorTrap trap_;
};

TEST_F(ErrorTrapTest, StartsWithoutHandlerAndArmsWithSet) {
  EXPECT_EQ(trap_.state(), State::NoHandler);
  EXPECT_EQ(trap_.current_error(), 0);
  trap_.set_error_trap(pass_over_53);
  EXPECT_EQ(trap_.state(), State::Armed);
}

TEST_F(ErrorTrapTest, WithoutHandlerEveryErrorEndsTheRun) {
  const RunError ended = ending_of(err::kFileNotFound, at::DeleteBackup);
  EXPECT_EQ(ended.code, err::kFileNotFound);
  EXPECT_EQ(ended.address, at::DeleteBackup);
  EXPECT_EQ(g_log.calls, 0);
}

TEST_F(ErrorTrapTest, HandlerResumesOn53AndTheTrapIsArmedAgain) {
  trap_.set_error_trap(pass_over_53);
  EXPECT_NO_THROW(step_fails(err::kFileNotFound, at::DeleteBackup));
  EXPECT_EQ(trap_.state(), State::Armed);
  EXPECT_EQ(trap_.current_error(), 0);
  // A later 53 is handed over again.
  EXPECT_NO_THROW(step_fails(err::kFileNotFound, at::RenameListing));
  EXPECT_EQ(trap_.state(), State::Armed);

  ASSERT_EQ(g_log.calls, 2);
  EXPECT_EQ(g_log.states, (std::vector<State>{State::Handling, State::Handling}));
  EXPECT_EQ(g_log.codes, (std::vector<std::uint16_t>{53, 53}));
}

TEST_F(ErrorTrapTest, OtherCodesEndWithTheFailingAddressNotTheHandlers) {
  for (const std::uint16_t code : std::vector<std::uint16_t>{5, 52, 57, 61, 70, 75, 76, 255}) {
    SCOPED_TRACE(code);
    g_log = {};
    ErrorTrap trap;
    trap.set_error_trap(pass_over_53);
    try {
      perform_step(trap, at::OpenBackup, [code] { raise_run_error(code); });
      ADD_FAILURE() << "the run went on";
    } catch (const ReportAndEnd& ending) {
      EXPECT_EQ(ending.error.code, code);
      EXPECT_EQ(ending.error.address, at::OpenBackup);
    }
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(trap.current_error(), code);
    // The handler switched trapping off while handling; the ending follows.
    trap.begin_ending(false);
    EXPECT_EQ(trap.state(), State::Ending);
    EXPECT_EQ(trap.current_error(), code);
  }
}

TEST_F(ErrorTrapTest, AddressIsTheOneBeingPerformedWhenTheFailureComes) {
  trap_.set_error_trap(pass_over_53);
  Address now = at::ProgressMove;
  try {
    perform_step(trap_, now, [&] {
      now = at::ProgressPath;  // the step has moved on to its next operation
      raise_run_error(err::kIllegalFunctionCall);
    });
    FAIL() << "the run went on";
  } catch (const ReportAndEnd& ending) {
    EXPECT_EQ(ending.error.address, at::ProgressPath);
  }
}

TEST_F(ErrorTrapTest, ErrorRaisedWhileHandlingIsReportedWithItsOwnCodeAndAddress) {
  trap_.set_error_trap(raise_while_handling);
  const RunError ended = ending_of(err::kFileNotFound, at::DeleteBackup);
  EXPECT_EQ(ended.code, err::kPermissionDenied);
  EXPECT_EQ(ended.address, at::CloseControlFile);
  EXPECT_EQ(g_log.calls, 1);
}

TEST_F(ErrorTrapTest, A53OfAStepInsideTheHandlerIsNotHandedOverButEndsTheRun) {
  trap_.set_error_trap(step_failing_with_53);
  const RunError ended = ending_of(err::kFileNotFound, at::DeleteBackup);
  EXPECT_EQ(ended.code, err::kFileNotFound);
  EXPECT_EQ(ended.address, at::CompletionMove);
  EXPECT_EQ(g_log.calls, 1);
}

TEST_F(ErrorTrapTest, HandlerThatReturnsEndsWithTheErrorBeingHandled) {
  trap_.set_error_trap(just_return);
  const RunError ended = ending_of(err::kDiskFull, at::CloseAreaChannels);
  EXPECT_EQ(ended.code, err::kDiskFull);
  EXPECT_EQ(ended.address, at::CloseAreaChannels);
  EXPECT_EQ(g_log.calls, 1);
}

TEST_F(ErrorTrapTest, NothingIsHandedOverDuringTheEnding) {
  for (bool normal_end : {true, false}) {
    SCOPED_TRACE(normal_end ? "normal end" : "end after a report");
    g_log = {};
    ErrorTrap trap;
    trap.set_error_trap(pass_over_53);
    perform_step(trap, at::DeleteBackup, [] { raise_run_error(err::kFileNotFound); });
    trap.begin_ending(normal_end);
    EXPECT_EQ(trap.state(), State::Ending);
    try {
      perform_step(trap, at::EndRunClose, [] { raise_run_error(err::kFileNotFound); });
      ADD_FAILURE() << "a 53 of the ending was passed over";
    } catch (const ReportAndEnd& ending) {
      EXPECT_EQ(ending.error.code, err::kFileNotFound);
      EXPECT_EQ(ending.error.address, at::EndRunClose);
    }
    EXPECT_EQ(g_log.calls, 1) << "only the 53 before the ending was handed over";
    EXPECT_EQ(trap.state(), State::Ending);
  }
}

TEST_F(ErrorTrapTest, NormalEndForgetsTheCurrentError) {
  trap_.set_error_trap(just_return);
  ending_of(err::kDiskFull, at::CloseAreaChannels);
  ErrorTrap normal;
  normal.set_error_trap(pass_over_53);
  perform_step(normal, at::OpenControlFile, [] { raise_run_error(err::kFileNotFound); });
  normal.begin_ending(true);
  EXPECT_EQ(normal.current_error(), 0);
  trap_.begin_ending(false);
  EXPECT_EQ(trap_.current_error(), err::kDiskFull);
}

TEST_F(ErrorTrapTest, CodesAbove255NeverReachTheHandler) {
  for (std::uint16_t code : {std::uint16_t{256}, err::kStartupOutOfMemory, err::kStartupDosVersion,
                             err::kStartupFarHeap}) {
    SCOPED_TRACE(code);
    g_log = {};
    ErrorTrap trap;
    trap.set_error_trap(pass_over_53);
    try {
      trap.dispatch(RunError{code, at::InstallTrap});
      ADD_FAILURE() << "the run went on";
    } catch (const ReportAndEnd& ending) {
      EXPECT_EQ(ending.error.code, code);
      EXPECT_EQ(ending.error.address, at::InstallTrap);
    }
    EXPECT_EQ(g_log.calls, 0);
  }
}

TEST_F(ErrorTrapTest, LackOfMemoryInAStepIsOutOfStringSpaceAtItsAddress) {
  trap_.set_error_trap(pass_over_53);
  try {
    perform_step(trap_, at::ReaderReadLine, [] { throw std::bad_alloc(); });
    FAIL() << "the run went on";
  } catch (const ReportAndEnd& ending) {
    EXPECT_EQ(ending.error.code, err::kOutOfStringSpace);
    EXPECT_EQ(ending.error.address, at::ReaderReadLine);
  }
  EXPECT_EQ(g_log.codes, std::vector<std::uint16_t>{err::kOutOfStringSpace});
}

TEST_F(ErrorTrapTest, ClearOutsideAHandlerJustDisarms) {
  trap_.set_error_trap(pass_over_53);
  trap_.clear_error_trap();
  EXPECT_EQ(trap_.state(), State::NoHandler);
  // A missing file is no longer passed over.
  const RunError ended = ending_of(err::kFileNotFound, at::OpenControlFile);
  EXPECT_EQ(ended.code, err::kFileNotFound);
  EXPECT_EQ(ended.address, at::OpenControlFile);
  EXPECT_EQ(g_log.calls, 0);
}

TEST_F(ErrorTrapTest, StepThatSucceedsLeavesTheTrapAlone) {
  trap_.set_error_trap(pass_over_53);
  bool ran = false;
  perform_step(trap_, at::ClearScreen, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(trap_.state(), State::Armed);
  EXPECT_EQ(g_log.calls, 0);
}

}  // namespace
}  // namespace kestrune
