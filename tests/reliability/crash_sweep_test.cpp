// A whole run cut off dead at every system call in turn: the process ends there, with
// no ending of the run and nothing flushed by the program. Every area's listing then
// holds its previous or its new bytes under its name (an area that had only its backup
// has that, or its listing), nothing a search can match is left behind, and a further
// run sorts the whole board with only the backups beside the listings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "posix/system_calls.h"
#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::SweepBoard;
using test::TempFolder;

// What the file system lacks, each of which takes the naming another way.
enum class Lacks { Nothing, UnnamedFiles, Exchange, ExchangeAndLinks };

// The calls of the run so far, the call to end the process at, and what the file
// system lacks.
long g_calls = 0;
long g_cut_at = -1;
Lacks g_lacks = Lacks::Nothing;

void tick(std::string_view) {
  if (++g_calls == g_cut_at) _exit(0);
}

// The hooked calls, and an open that can refuse files without names.
SystemCalls g_hooked{};

int refused(const char* call, int error_number) {
  tick(call);
  errno = error_number;
  return -1;
}
int open_maybe_without_unnamed_files(const char* path, int flags, mode_t mode) {
  if (g_lacks == Lacks::UnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    return refused("open", EOPNOTSUPP);
  }
  return g_hooked.open(path, flags, mode);
}
int exchange_maybe(const char* from, const char* to) {
  if (g_lacks == Lacks::Exchange || g_lacks == Lacks::ExchangeAndLinks) {
    return refused("rename_exchange", EINVAL);
  }
  return g_hooked.rename_exchange(from, to);
}
int link_maybe(const char* from, const char* to) {
  if (g_lacks == Lacks::ExchangeAndLinks) return refused("link", EPERM);
  return g_hooked.link(from, to);
}

SystemCalls counted_calls() {
  g_hooked = test::hooked_system_calls(tick);
  SystemCalls calls = g_hooked;
  calls.open = open_maybe_without_unnamed_files;
  calls.rename_exchange = exchange_maybe;
  calls.link = link_maybe;
  calls.coarse_clock = test::clock_a_day_ahead;
  return calls;
}

std::string run_counted(const TempFolder& board) {
  return test::run_in_process(board, counted_calls());
}

void sweep(Lacks lacks, const char* name) {
  g_lacks = lacks;
  SweepBoard board_plan;
  TempFolder reference;
  board_plan.write_to(reference);
  g_cut_at = -1;
  {
    // What a process sets up once (the guard of files laid in memory) is set up by a
    // first run, so that the run counted makes the calls of every cut-off run.
    TempFolder first;
    board_plan.write_to(first);
    run_counted(first);
  }
  g_calls = 0;
  run_counted(reference);
  const long total = g_calls;
  board_plan.learn_sorted_from(reference);
  ASSERT_EQ(board_plan.check_sorted(reference), "");

  for (long cut = 1; cut <= total; ++cut) {
    SCOPED_TRACE("cut off at system call " + std::to_string(cut) + " of " + std::to_string(total));
    TempFolder board;
    board_plan.write_to(board);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_calls = 0;
      g_cut_at = cut;
      run_counted(board);
      _exit(3);  // the run ended before the cut
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the run was not cut off";
    EXPECT_EQ(board_plan.check_kept(board, true), "");

    g_cut_at = -1;
    const std::string screen = test::run_in_process(board);
    EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
    EXPECT_EQ(board_plan.check_sorted(board), "");
  }
  std::printf("crash sweep%s: %ld system calls of a run, each one cut off\n", name, total);
  EXPECT_GT(total, 50);
}

TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothing) {
  sweep(Lacks::Nothing, "");
}

TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothingWithoutUnnamedFiles) {
  sweep(Lacks::UnnamedFiles, " without unnamed files");
}

// The new listing renamed over the listing, checked through a second name.
TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothingWhereNamesCannotBeExchanged) {
  sweep(Lacks::Exchange, " without an exchange of names");
}

// The backup written as a copy, then the new listing renamed over the listing.
TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothingWithoutExchangeOrLinks) {
  sweep(Lacks::ExchangeAndLinks, " without an exchange of names or hard links");
}

}  // namespace
}  // namespace kestrune
