// A whole run in which a signal interrupts every call it can (EINTR) before the call
// is done, as a FUSE or network file system or a busy timer does: each one is made
// again, and the run sorts the board as a run without signals does.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::SweepBoard;
using test::TempFolder;

// Calls that cannot be interrupted, or that are never made again: a close has closed.
const std::set<std::string_view> kNeverInterrupted = {
    "close",          "closedir",     "lseek",          "descriptor_flags", "working_directory",
    "environment",    "process_id",   "effective_user", "user_name",        "ignore_signal",
    "signal_ignored", "catch_signal", "end_by_signal",  "is_terminal",      "locale_codeset"};

long g_interrupted = 0;
bool g_interrupt_next = true;

// Every other call is interrupted: each call meets a signal once, then goes through.
int interrupt_every_other(std::string_view call) {
  if (kNeverInterrupted.count(call) != 0) return 0;
  g_interrupt_next = !g_interrupt_next;
  if (g_interrupt_next) return 0;
  ++g_interrupted;
  return EINTR;
}

TEST(InterruptedCalls, ARunWhoseEveryCallIsInterruptedOnceSortsTheBoard) {
  SweepBoard plan;
  TempFolder reference;
  plan.write_to(reference);
  const std::string expected_screen = test::run_in_process(reference);
  plan.learn_sorted_from(reference);

  TempFolder board;
  plan.write_to(board);
  const SystemCalls calls = test::failing_system_calls(interrupt_every_other);
  EXPECT_EQ(test::run_in_process(board, calls), expected_screen);
  EXPECT_EQ(plan.check_sorted(board), "");
  EXPECT_GT(g_interrupted, 50) << "calls interrupted";
}

}  // namespace
}  // namespace kestrune
