// A run that finds neither the listing nor its backup while another program removes
// the listing to make it anew: the run looks again over a while, longer than the one
// moment a busy machine may keep that program from writing, and sorts what it finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_platform.h"
#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

const std::string kListing = " Games\r\nZIP.EXE  z\r\nARC.EXE  a\r\n";
const std::string kSorted = " Games\r\nARC.EXE  a\r\nZIP.EXE  z\r\n";

TEST(ListingMadeAnew, AListingGoneForThreeMomentsAndMoreIsFoundAndSorted) {
  test::ScriptedBoard s;
  s.board.write("opus/kestrune.ctl", "c:\\remade\\\r\n");
  std::filesystem::create_directories(s.board.path() / "remade");
  test::g_script.instant_pauses = true;
  // The other program writes the listing as the run waits its fourth moment for it.
  int moments = 0;
  test::g_script.at_every_pause = [&](long nanoseconds) {
    if (nanoseconds == HostPlatform::kMoment && ++moments == 4)
      s.board.write("remade/files.bbs", kListing);
  };
  test::RecordedWarnings warnings;
  const std::string screen = test::run_in_process(s.host, &warnings);
  EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << test::printable(screen);
  EXPECT_NE(screen.find("completed"), std::string::npos);
  EXPECT_GE(moments, 4);
  EXPECT_EQ(s.board.read("remade/files.bbs"), kSorted);
  EXPECT_EQ(s.board.read("remade/files.bak"), kListing);
}

}  // namespace
}  // namespace kestrune
