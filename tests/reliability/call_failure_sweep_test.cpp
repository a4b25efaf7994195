// A whole run in which one system call fails (a read error of the disk, EIO), each of
// its calls in turn, on each way a new listing takes its name: the exchange of names,
// the rename over the listing where names cannot be exchanged, and the copy as the
// backup where there are neither exchanges nor hard links. After each, every area
// holds its previous or its sorted listing under its name, and a run without the
// failure sorts the board.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::SweepBoard;
using test::TempFolder;

enum class Lacks { Nothing, Exchange, ExchangeAndLinks };

// Calls whose failure a run cannot meet as a refusal: a close has closed, and the
// process's own questions have no disk behind them.
const std::set<std::string_view> kNeverFailing = {
    "close",          "closedir",     "lseek",          "descriptor_flags", "working_directory",
    "environment",    "process_id",   "effective_user", "user_name",        "ignore_signal",
    "signal_ignored", "catch_signal", "end_by_signal",  "is_terminal",      "locale_codeset",
    "pause_for",      "coarse_clock", "signal_action",  "raise_signal",     "page_size"};

long g_calls = 0;
long g_fail_at = -1;
Lacks g_lacks = Lacks::Nothing;
SystemCalls g_failing{};

int fail_the_one(std::string_view call) {
  if (kNeverFailing.count(call) != 0) return 0;
  return ++g_calls == g_fail_at ? EIO : 0;
}

int exchange_maybe(const char* from, const char* to) {
  if (g_lacks == Lacks::Nothing) return g_failing.rename_exchange(from, to);
  errno = EINVAL;
  return -1;
}
int link_maybe(const char* from, const char* to) {
  if (g_lacks != Lacks::ExchangeAndLinks) return g_failing.link(from, to);
  errno = EPERM;
  return -1;
}

std::string run_failing_at(const TempFolder& board, long fail_at) {
  g_calls = 0;
  g_fail_at = fail_at;
  g_failing = test::failing_system_calls(fail_the_one);
  SystemCalls calls = g_failing;
  calls.rename_exchange = exchange_maybe;
  calls.link = link_maybe;
  calls.coarse_clock = test::clock_a_day_ahead;  // the same calls in every run
  return test::run_in_process(board, calls);
}

void sweep(Lacks lacks, const char* name) {
  g_lacks = lacks;
  SweepBoard plan;
  TempFolder reference;
  plan.write_to(reference);
  run_failing_at(reference, -1);
  const long total = g_calls;
  plan.learn_sorted_from(reference);
  ASSERT_EQ(plan.check_sorted(reference), "");
  for (long at = 1; at <= total; ++at) {
    SCOPED_TRACE(std::string(name) + ": call " + std::to_string(at) + " of " +
                 std::to_string(total) + " fails");
    TempFolder board;
    plan.write_to(board);
    run_failing_at(board, at);
    EXPECT_EQ(plan.check_kept(board, false), "");
    const std::string healed = run_failing_at(board, -1);
    EXPECT_EQ(healed.find(" in line 0 of module"), std::string::npos) << healed;
    EXPECT_EQ(plan.check_sorted(board), "");
  }
  std::printf("call failure sweep %s: %ld calls of a run, each one failing\n", name, total);
  EXPECT_GT(total, 50);
}

TEST(CallFailureSweep, EachCallFailingInTurnLosesNoListingWithTheExchangeOfNames) {
  sweep(Lacks::Nothing, "with the exchange of names");
}

TEST(CallFailureSweep, EachCallFailingInTurnLosesNoListingRenamedOverTheListing) {
  sweep(Lacks::Exchange, "renamed over the listing");
}

TEST(CallFailureSweep, EachCallFailingInTurnLosesNoListingWithTheBackupCopied) {
  sweep(Lacks::ExchangeAndLinks, "with the backup copied");
}

}  // namespace
}  // namespace kestrune
