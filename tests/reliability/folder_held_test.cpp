// A run whose area's folder another process keeps held for as long as a run waits
// (five minutes, gone by at once here): the area is left as it stands, the operator is
// told, and the run goes on with the next area.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

const std::string kListing = " Games\r\nZIP.EXE  z\r\nARC.EXE  a\r\n";
const std::string kSorted = " Games\r\nARC.EXE  a\r\nZIP.EXE  z\r\n";

TEST(FolderHeld, AFolderThatStaysHeldIsPassedOverAndTheRunGoesOn) {
  test::ScriptedBoard s;
  s.board.write("opus/kestrune.ctl", "c:\\held\\\r\nc:\\free\\\r\n");
  s.board.write("held/files.bbs", kListing);
  s.board.write("free/files.bbs", kListing);
  test::g_script.instant_pauses = true;
  test::g_script.hold_refused = [](const std::string& path) {
    return path.ends_with("/held") ? EWOULDBLOCK : 0;
  };
  test::RecordedWarnings warnings;
  const std::string screen = test::run_in_process(s.host, &warnings);
  EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << test::printable(screen);
  EXPECT_NE(screen.find("completed"), std::string::npos);
  ASSERT_EQ(warnings.lines.size(), 2u);
  EXPECT_EQ(warnings.lines[0],
            "kestrune: warning: the folder of c:\\held\\files.bbs is held: another process holds a"
            " lock on it; waiting for it up to 5 minutes");
  EXPECT_EQ(warnings.lines[1],
            "kestrune: warning: c:\\held\\files.bbs is left as it stands, unsorted: its folder was"
            " still held after 5 minutes (another process holds a lock on it); the run goes on"
            " with the next area, and the next run sorts it");
  EXPECT_EQ(s.board.read("held/files.bbs"), kListing);
  EXPECT_EQ(s.board.list("held"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(s.board.read("free/files.bbs"), kSorted);
}

}  // namespace
}  // namespace kestrune
