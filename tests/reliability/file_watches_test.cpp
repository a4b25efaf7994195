// A run watches a listing (inotify) only where it may take no lease on it: the lease
// tells of every open to write by itself, and a run that watches nothing never opens
// the inotify descriptor, whose closing waits for the kernel's grace period (up to
// tens of milliseconds at the end of a run).
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "posix/system_calls.h"
#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

std::map<std::string, long> g_counts;
bool g_leases_refused = false;

int count_and_refuse_leases(std::string_view call) {
  ++g_counts[std::string(call)];
  return g_leases_refused && call == "set_lease" ? EINVAL : 0;
}

TEST(FileWatchesOfARun, OnlyAListingWithoutALeaseIsWatched) {
  struct Row {
    const char* what;
    bool leases_refused;
    long watches_opened;
    long files_watched;
  };
  const Row rows[] = {
      {"leases taken", false, 0, 0},
      {"no lease to be had (another user's listing, a file system without leases)", true, 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    std::string control;
    for (int a = 0; a < 3; ++a) {
      const std::string folder = "bbs/area" + std::to_string(a);
      board.write(folder + "/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
      control += "c:\\" + folder + "\\\r\n";
    }
    board.write("opus/kestrune.ctl", control);
    g_counts.clear();
    g_leases_refused = row.leases_refused;
    SystemCalls calls = test::failing_system_calls(count_and_refuse_leases);
    calls.coarse_clock = test::clock_a_day_ahead;
    const std::string screen = test::run_in_process(board, calls);
    EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(board.read("bbs/area" + std::to_string(a) + "/files.bbs"),
                "A.ZIP  a\r\nB.ZIP  b\r\n");
    }
    EXPECT_GE(g_counts["set_lease"], 3);
    EXPECT_EQ(g_counts["open_watches"], row.watches_opened);
    EXPECT_EQ(g_counts["watch_file"], row.files_watched);
  }
}

}  // namespace
}  // namespace kestrune
