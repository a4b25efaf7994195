// An area's folder swapped for a symbolic link to another folder while the run handles
// the area (a board user's folder, a run as root), at each of the area's system calls
// in turn: the rest of the area stays in the folder the run held from the area's
// start, and the other folder is afterwards byte for byte as before, no name added or
// removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// The calls of the run so far, the call before which the folder is swapped, the board,
// and the place in the run of the hold on the area's folder (the second whole-file
// lock: the first is the board's).
long g_calls = 0;
long g_swap_at = -1;
long g_holds = 0;
long g_area_held_at = -1;
fs::path g_board;

void swap_the_folder() {
  fs::rename(g_board / "area", g_board / "area.away");
  fs::create_directory_symlink("other", g_board / "area");
}

void tick(std::string_view call) {
  ++g_calls;
  if (call == "lock_exclusive" && ++g_holds == 2) g_area_held_at = g_calls;
  if (g_calls == g_swap_at) swap_the_folder();
}

// Every name below the folder, with its bytes (a folder's: empty).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    names[name] = e.is_regular_file() ? TempFolder::read_path(e.path()) : std::string();
  }
  return names;
}

void lay(const TempFolder& board) {
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", " Area\r\nZIP.EXE  z\r\nARC.EXE  a\r\n");
  board.write("area/files.bak", "OLD.ZIP  old\r\n");
  board.write("other/files.bbs", " Other\r\nZOO.ZIP  z\r\nAPE.ZIP  a\r\n");
  board.write("other/files.bak", "KEEP.ZIP  the other folder's backup\r\n");
  board.write("other/notes.txt", "not the run's\r\n");
}

std::string run_swapping_at(const TempFolder& board, long swap_at) {
  g_calls = 0;
  g_holds = 0;
  g_swap_at = swap_at;
  g_board = board.path();
  g_area_held_at = -1;
  SystemCalls calls = test::hooked_system_calls(tick);
  calls.coarse_clock = test::clock_a_day_ahead;  // the same calls in every run
  return test::run_in_process(board, calls);
}

TEST(FolderSwapped, AtAnyCallOfTheAreaTheOtherFolderIsLeftAsItWas) {
  TempFolder counting;
  lay(counting);
  run_swapping_at(counting, -1);
  const long total = g_calls;
  const long held_at = g_area_held_at;
  ASSERT_GT(held_at, 0) << "the area's folder was never held";
  int swaps = 0;
  for (long at = held_at + 1; at <= total; ++at) {
    SCOPED_TRACE("swapped before call " + std::to_string(at) + " of " + std::to_string(total));
    TempFolder board;
    lay(board);
    const auto other_before = snapshot(board.path() / "other");
    run_swapping_at(board, at);
    if (g_calls < at || g_area_held_at >= at) continue;  // not swapped while the area was held
    ++swaps;
    EXPECT_EQ(snapshot(board.path() / "other"), other_before);
    // The area the run held, moved away, has its listing whole, sorted or not.
    const std::string listing = TempFolder::read_path(board.path() / "area.away/files.bbs");
    EXPECT_TRUE(listing == " Area\r\nZIP.EXE  z\r\nARC.EXE  a\r\n" ||
                listing == " Area\r\nARC.EXE  a\r\nZIP.EXE  z\r\n")
        << listing;
  }
  EXPECT_GT(swaps, 10);
}

}  // namespace
}  // namespace kestrune
