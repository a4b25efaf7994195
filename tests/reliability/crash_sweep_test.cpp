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

#include "host/host_platform.h"
#include "posix/system_calls.h"
#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::SweepBoard;
using test::TempFolder;

// The calls of the run so far, the call to end the process at, and whether the file
// system is to lack files without names.
long g_calls = 0;
long g_cut_at = -1;
bool g_no_unnamed_files = false;

void tick(std::string_view) {
  if (++g_calls == g_cut_at) _exit(0);
}

// The hooked calls, and an open that can refuse files without names.
SystemCalls g_hooked{};

int open_maybe_without_unnamed_files(const char* path, int flags, mode_t mode) {
  if (g_no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    tick("open");
    errno = EOPNOTSUPP;
    return -1;
  }
  return g_hooked.open(path, flags, mode);
}

SystemCalls counted_calls() {
  g_hooked = test::hooked_system_calls(tick);
  SystemCalls calls = g_hooked;
  calls.open = open_maybe_without_unnamed_files;
  calls.coarse_clock = test::clock_a_day_ahead;
  return calls;
}

std::string run_counted(const TempFolder& board) {
  const SystemCalls calls = counted_calls();
  HostPlatform host({{'C', board.path().string()}}, board.path().string(), calls);
  return test::run_in_process(host);
}

void sweep(bool no_unnamed_files) {
  g_no_unnamed_files = no_unnamed_files;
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
    HostPlatform healing({{'C', board.path().string()}}, board.path().string(),
                         posix_system_calls());
    const std::string screen = test::run_in_process(healing);
    EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
    EXPECT_EQ(board_plan.check_sorted(board), "");
  }
  std::printf("crash sweep%s: %ld system calls of a run, each one cut off\n",
              no_unnamed_files ? " without unnamed files" : "", total);
  EXPECT_GT(total, 50);
}

TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothing) {
  sweep(false);
}

TEST(CrashSweep, ARunCutOffAtAnyCallLosesNothingWithoutUnnamedFiles) {
  sweep(true);
}

}  // namespace
}  // namespace kestrune
