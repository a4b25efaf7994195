// A whole run while another program cuts the area's listing short (`: > files.bbs`,
// `truncate`) after the run has read it: the run does not end on the lost bytes, the
// new listing made from what was read never takes the name, and the area is sorted
// again from what the other program left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

fs::path g_backup;
std::uintmax_t g_cut_to = 0;
bool g_cut = false;

// Cuts the backup short when the new listing is flushed, before it takes its name.
void cut_the_backup_at_the_flush(std::string_view call) {
  if (call != "fdatasync" || g_cut || !fs::exists(g_backup)) return;
  fs::resize_file(g_backup, g_cut_to);
  g_cut = true;
}

TEST(ListingCutDuringARun, TheListingIsSortedAgainFromWhatWasLeft) {
  std::string listing = " The utilities area\r\n";
  for (int i = 0; i < 600; ++i)
    listing += "U" + std::to_string(999 - i) + ".ZIP  a tool of many pages\r\n";
  // By many pages (their loss faults) or by a few bytes (the last page reads zeros).
  for (const std::uintmax_t cut_to : {std::uintmax_t{100}, listing.size() - 3}) {
    SCOPED_TRACE(cut_to);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", listing);
    g_backup = board.path() / "area/files.bbs";
    g_cut_to = cut_to;
    g_cut = false;
    SystemCalls calls = test::hooked_system_calls(cut_the_backup_at_the_flush);
    // The cut is made by this process: a lease of its own would hold it off.
    calls.set_lease = [](int, int) {
      errno = EINVAL;
      return -1;
    };
    test::RecordedWarnings warnings;
    const std::string screen = test::run_in_process(board, calls, &warnings);
    ASSERT_TRUE(g_cut);
    EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
    EXPECT_TRUE(warnings.lines.empty()) << testing::PrintToString(warnings.lines);
    // What the other program left is the area's listing, sorted.
    const std::string left = listing.substr(0, cut_to);
    EXPECT_EQ(board.read("area/files.bak"), left);
    test::run_in_process(board);
    EXPECT_EQ(board.read("area/files.bak"), board.read("area/files.bbs"))
        << "the listing was sorted: a further run writes it byte for byte the same";
    EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  }
}

}  // namespace
}  // namespace kestrune
