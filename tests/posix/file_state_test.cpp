// The wait past the clock's tick that makes a later write move a file's time, on a
// clock of the test's own.
#include "posix/file_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

constexpr long kTick = 4'000'000;  // ns
timespec g_now{1000, 0};
bool g_clock_moves = true;
int g_pauses = 0;

int fake_clock(timespec* now, timespec* tick) {
  *now = g_now;
  *tick = {0, kTick};
  return 0;
}

int fake_pause(long nanoseconds) {
  ++g_pauses;
  if (!g_clock_moves) return 0;
  g_now.tv_nsec += nanoseconds;
  if (g_now.tv_nsec >= 1'000'000'000L) {
    g_now.tv_nsec -= 1'000'000'000L;
    ++g_now.tv_sec;
  }
  return 0;
}

TEST(FileState, AWriteWithinTheCurrentTickIsWaitedPast) {
  SystemCalls table = posix_system_calls();
  table.coarse_clock = fake_clock;
  table.pause_for = fake_pause;
  const HostCalls calls(table);
  struct Row {
    const char* what;
    timespec modified;
    bool clock_moves;
    bool waits;
  };
  const std::vector<Row> rows = {
      {"written in an earlier tick", {999, 999'000'000}, true, false},
      {"written within this tick", {1000, 1'000'000}, true, true},
      {"written at a time to come", {1001, 0}, true, false},
      {"within this tick, on a clock that stands still", {1000, 1'000'000}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_now = {1000, 0};
    g_clock_moves = row.clock_moves;
    g_pauses = 0;
    FileState state;
    state.modified = row.modified;
    EXPECT_EQ(wait_past_the_tick(calls, state), row.waits);
    EXPECT_EQ(g_pauses > 0, row.waits);
    if (row.waits && row.clock_moves) {
      // The clock's tick now begins after the write: a later write moves the time.
      EXPECT_TRUE(g_now.tv_sec > row.modified.tv_sec ||
                  (g_now.tv_sec == row.modified.tv_sec && g_now.tv_nsec > row.modified.tv_nsec));
    }
    if (!row.clock_moves) {
      EXPECT_LT(g_pauses, 1000) << "the wait ends";
    }
  }
}

}  // namespace
}  // namespace kestrune
