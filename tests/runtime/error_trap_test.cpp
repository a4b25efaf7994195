// The error trap: its four states, handing RunErrors to the handler, going on at
// the next step, and ending with the report of the failing step.
#include "runtime/error_trap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "errors/run_error.h"

namespace kestrune {
namespace {

using State = ErrorTrap::State;

// Addresses of steps of a run: the trap only carries them to the report.
constexpr Address kFirstStep{0x0060};
constexpr Address kOpenStep{0x0070};
constexpr Address kDeleteStep{0x00B0};
constexpr Address kRenameStep{0x00C0};
constexpr Address kMoveStep{0x0100};
constexpr Address kPathStep{0x0110};
constexpr Address kReadStep{0x0120};
constexpr Address kCloseStep{0x0150};
constexpr Address kClearStep{0x0160};
constexpr Address kHandlerStep{0x0170};     // a step the handler performs itself
constexpr Address kHandlerFailure{0x0180};  // where the handler itself fails
constexpr Address kEndingStep{0x01C0};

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
  throw RunError{err::kPermissionDenied, kHandlerFailure};
}

// A handler that performs a step of its own, which fails with 53.
void step_failing_with_53(ErrorTrap& trap) {
  note(trap);
  perform_step(trap, kHandlerStep, [] { raise_run_error(err::kFileNotFound); });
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

TEST_F(ErrorTrapTest, HandlerResumesOn53AndTheTrapIsArmedAgain) {
  trap_.set_error_trap(pass_over_53);
  EXPECT_NO_THROW(step_fails(err::kFileNotFound, kDeleteStep));
  EXPECT_EQ(trap_.state(), State::Armed);
  EXPECT_EQ(trap_.current_error(), 0);
  // A later 53 is handed over again.
  EXPECT_NO_THROW(step_fails(err::kFileNotFound, kRenameStep));
  EXPECT_EQ(trap_.state(), State::Armed);

  ASSERT_EQ(g_log.calls, 2);
  EXPECT_EQ(g_log.states, (std::vector<State>{State::Handling, State::Handling}));
  EXPECT_EQ(g_log.codes, (std::vector<std::uint16_t>{53, 53}));
}

// Every way a failing step ends the run: the code and the address of the report, and
// how often the handler ran. The run ends with the current error, which an ending
// after a report keeps.
TEST_F(ErrorTrapTest, AFailureEndsTheRunWithTheCodeAndAddressItShould) {
  struct Row {
    const char* what;
    ErrorTrap::Handler handler;  // nullptr: none is installed
    std::uint16_t raised;        // 0: the step runs out of memory
    Address at;
    std::uint16_t ended_code;
    Address ended_at;
    int handler_calls;
  };
  const std::vector<Row> rows = {
      {"no handler: even 53", nullptr, 53, kDeleteStep, 53, kDeleteStep, 0},
      {"handler ends the run: 5", pass_over_53, 5, kOpenStep, 5, kOpenStep, 1},
      {"handler ends the run: 52", pass_over_53, 52, kOpenStep, 52, kOpenStep, 1},
      {"handler ends the run: 57", pass_over_53, 57, kOpenStep, 57, kOpenStep, 1},
      {"handler ends the run: 61", pass_over_53, 61, kOpenStep, 61, kOpenStep, 1},
      {"handler ends the run: 70", pass_over_53, 70, kOpenStep, 70, kOpenStep, 1},
      {"handler ends the run: 75", pass_over_53, 75, kOpenStep, 75, kOpenStep, 1},
      {"handler ends the run: 76", pass_over_53, 76, kOpenStep, 76, kOpenStep, 1},
      {"handler ends the run: 255", pass_over_53, 255, kOpenStep, 255, kOpenStep, 1},
      {"a failure of the handler itself", raise_while_handling, 53, kDeleteStep,
       err::kPermissionDenied, kHandlerFailure, 1},
      {"a 53 of a step inside the handler", step_failing_with_53, 53, kDeleteStep, 53, kHandlerStep,
       1},
      {"a handler that just returns", just_return, 61, kCloseStep, 61, kCloseStep, 1},
      {"above 255", pass_over_53, 256, kFirstStep, 256, kFirstStep, 0},
      {"start-up: out of memory", pass_over_53, err::kStartupOutOfMemory, kFirstStep,
       err::kStartupOutOfMemory, kFirstStep, 0},
      {"start-up: DOS version", pass_over_53, err::kStartupDosVersion, kFirstStep,
       err::kStartupDosVersion, kFirstStep, 0},
      {"start-up: far heap", pass_over_53, err::kStartupFarHeap, kFirstStep, err::kStartupFarHeap,
       kFirstStep, 0},
      {"lack of memory is out of string space", pass_over_53, 0, kReadStep, err::kOutOfStringSpace,
       kReadStep, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_log = {};
    ErrorTrap trap;
    if (row.handler != nullptr) trap.set_error_trap(row.handler);
    bool rest_of_step_ran = false;
    try {
      perform_step(trap, row.at, [&] {
        if (row.raised == 0) throw std::bad_alloc();
        raise_run_error(row.raised);
        rest_of_step_ran = true;
      });
      ADD_FAILURE() << "the run went on";
    } catch (const ReportAndEnd& ending) {
      EXPECT_EQ(ending.error.code, row.ended_code);
      EXPECT_EQ(ending.error.address, row.ended_at);
    }
    EXPECT_FALSE(rest_of_step_ran) << "the rest of a failing step is skipped";
    EXPECT_EQ(g_log.calls, row.handler_calls);
    if (row.handler_calls > 0) {
      EXPECT_EQ(g_log.codes.front(), row.raised == 0 ? err::kOutOfStringSpace : row.raised);
    }
    EXPECT_EQ(trap.current_error(), row.ended_code);
    trap.begin_ending(false);
    EXPECT_EQ(trap.state(), State::Ending);
    EXPECT_EQ(trap.current_error(), row.ended_code);
  }
}

TEST_F(ErrorTrapTest, AddressIsTheOneBeingPerformedWhenTheFailureComes) {
  trap_.set_error_trap(pass_over_53);
  Address now = kMoveStep;
  try {
    perform_step(trap_, now, [&] {
      now = kPathStep;  // the step has moved on to its next operation
      raise_run_error(err::kIllegalFunctionCall);
    });
    FAIL() << "the run went on";
  } catch (const ReportAndEnd& ending) {
    EXPECT_EQ(ending.error.address, kPathStep);
  }
}

TEST_F(ErrorTrapTest, NothingIsHandedOverDuringTheEnding) {
  for (bool normal_end : {true, false}) {
    SCOPED_TRACE(normal_end ? "normal end" : "end after a report");
    g_log = {};
    ErrorTrap trap;
    trap.set_error_trap(pass_over_53);
    perform_step(trap, kDeleteStep, [] { raise_run_error(err::kFileNotFound); });
    trap.begin_ending(normal_end);
    EXPECT_EQ(trap.state(), State::Ending);
    try {
      perform_step(trap, kEndingStep, [] { raise_run_error(err::kFileNotFound); });
      ADD_FAILURE() << "a 53 of the ending was passed over";
    } catch (const ReportAndEnd& ending) {
      EXPECT_EQ(ending.error.code, err::kFileNotFound);
      EXPECT_EQ(ending.error.address, kEndingStep);
    }
    EXPECT_EQ(g_log.calls, 1) << "only the 53 before the ending was handed over";
    EXPECT_EQ(trap.state(), State::Ending);
  }
}

TEST_F(ErrorTrapTest, NormalEndForgetsTheCurrentError) {
  trap_.set_error_trap(just_return);
  ending_of(err::kDiskFull, kCloseStep);
  ErrorTrap normal;
  normal.set_error_trap(pass_over_53);
  perform_step(normal, kOpenStep, [] { raise_run_error(err::kFileNotFound); });
  normal.begin_ending(true);
  EXPECT_EQ(normal.current_error(), 0);
  trap_.begin_ending(false);
  EXPECT_EQ(trap_.current_error(), err::kDiskFull);
}

TEST_F(ErrorTrapTest, ClearOutsideAHandlerJustDisarms) {
  trap_.set_error_trap(pass_over_53);
  trap_.clear_error_trap();
  EXPECT_EQ(trap_.state(), State::NoHandler);
  // A missing file is no longer passed over.
  const RunError ended = ending_of(err::kFileNotFound, kOpenStep);
  EXPECT_EQ(ended.code, err::kFileNotFound);
  EXPECT_EQ(ended.address, kOpenStep);
  EXPECT_EQ(g_log.calls, 0);
}

TEST_F(ErrorTrapTest, StepThatSucceedsLeavesTheTrapAlone) {
  trap_.set_error_trap(pass_over_53);
  bool ran = false;
  perform_step(trap_, kClearStep, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(trap_.state(), State::Armed);
  EXPECT_EQ(g_log.calls, 0);
}

}  // namespace
}  // namespace kestrune
