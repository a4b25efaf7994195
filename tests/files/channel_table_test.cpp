// The channel table itself: the numbers it reports and the files of the channels it
// holds.
#include "files/channel_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "files/opening_and_closing.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;

// Opens channels on one small input file and checks, through the list of open numbers, that the
// table reports them in ascending order whatever the order of opening, and that taking a channel
// out of the table also discards its platform file.
TEST(ChannelTableTest, OpenNumbersAreAscending) {
  TempFolder board;
  board.write("in.txt", "x");
  BoardRuntime runtime(board);
  for (int number : {200, 3, 255, 1, 17})
    open_channel(runtime.rt.channels, "in.txt", number, -1, 1);
  EXPECT_EQ(runtime.rt.channels.open_numbers(), (std::vector<int>{1, 3, 17, 200, 255}));
  close_channels(runtime.rt.channels, {17, 255});
  EXPECT_EQ(runtime.rt.channels.open_numbers(), (std::vector<int>{1, 3, 200}));
}

TEST(ChannelTableTest, RemovingAChannelGivesUpItsFile) {
  TempFolder board;
  board.write("in.txt", "x");
  BoardRuntime runtime(board);
  open_channel(runtime.rt.channels, "in.txt", 1, -1, 1);
  open_channel(runtime.rt.channels, "in.txt", 2, -1, 1);
  // Compared as a difference, so that discards made before the removal do not count. Both channels
  // have the same host file open, and channel 1 must stay.
  const int given_up = runtime.platform.calls(PlatformCall::Discard);
  runtime.rt.channels.remove(2);
  EXPECT_EQ(runtime.platform.calls(PlatformCall::Discard), given_up + 1);
  EXPECT_EQ(runtime.rt.channels.open_numbers(), std::vector<int>{1});
}

}  // namespace
}  // namespace kestrune
