// A board of many areas under one folder: each folder is read once per run, so the
// calls that look names up grow by the same count for every area, not with the number
// of areas already handled.
#include <gtest/gtest.h>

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

void count(std::string_view call) {
  ++g_counts[std::string(call)];
}

struct RunCounts {
  long all = 0;
  long folders_read = 0;
};

RunCounts count_run(int areas) {
  TempFolder board;
  std::string control;
  for (int a = 0; a < areas; ++a) {
    const std::string folder = "bbs/area" + std::to_string(a);
    board.write(folder + "/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
    board.write(folder + "/files.bak", "A.ZIP  a\r\n");
    control += "c:\\" + folder + "\\\r\n";
  }
  board.write("opus/kestrune.ctl", control);
  SystemCalls calls = test::hooked_system_calls(count);
  calls.coarse_clock = test::clock_a_day_ahead;
  g_counts.clear();
  const std::string screen = test::run_in_process(board, calls);
  EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
  RunCounts counts;
  for (const char* lookup : {"opendir", "readdir", "stat"})
    counts.all += g_counts[lookup];
  counts.folders_read = g_counts["opendir"];
  return counts;
}

TEST(LookupCount, EachFolderIsReadOnceAndEveryAreaCostsTheSame) {
  const RunCounts c25 = count_run(25);
  const RunCounts c50 = count_run(50);
  const RunCounts c100 = count_run(100);
  // The drive's root, bbs, opus and each area's folder.
  EXPECT_EQ(c25.folders_read, 25 + 3);
  EXPECT_EQ(c50.folders_read, 50 + 3);
  EXPECT_EQ(c100.folders_read, 100 + 3);
  // The reading of the folder bbs grows with its entries; everything else is the same
  // count for every area.
  const long per_area = (c50.all - c25.all) / 25;
  EXPECT_EQ(c50.all - c25.all, 25 * per_area);
  EXPECT_EQ(c100.all - c50.all, 50 * per_area);
  EXPECT_LE(per_area, 12) << "stat, opendir and readdir calls of one area";
}

}  // namespace
}  // namespace kestrune
