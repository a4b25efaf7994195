// The built program on listings whose title block (lines indented by 13 spaces or
// more) stands before the first entry: the block is kept where it stood among the
// header lines, and a second run writes the same bytes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::run_binary;
using test::TempFolder;

std::string indent(std::size_t n) {
  return std::string(n, ' ');
}

struct TitledArea {
  std::string name;     // the area's folder below bbs/ (an 8.3 name)
  std::string listing;  // files.bbs before the run
  std::string sorted;   // files.bbs after it
};

TEST(TitleBlockEndToEnd, TitleBlockBeforeTheFirstEntryIsKeptAmongTheHeaderLines) {
  const std::string rule = indent(20) + "==============================\r\n";
  const std::string title = indent(24) + "Skarv Point: Utilities\r\n";
  const std::string blank = indent(40) + "\r\n";
  const std::vector<TitledArea> areas = {
      {"first",
       rule + title + rule + " Uploads are checked.\r\n" + blank + "ZIP.EXE  Archiver\r\n" +
           indent(13) + "with more text\r\nARC.EXE  Packer\r\n A note among entries\r\n",
       rule + title + rule + " Uploads are checked.\r\n" + blank + " A note among entries\r\n" +
           "ARC.EXE  Packer\r\nZIP.EXE  Archiver\r\n" + indent(13) + "with more text\r\n"},
      // The block follows a header line; the last entry of the area before does
      // not take it.
      {"second", " Area two\r\n" + title + blank + "B.ZIP b\r\nA.ZIP a\r\n",
       " Area two\r\n" + title + blank + "A.ZIP a\r\nB.ZIP b\r\n"},
      {"third", rule + title + rule, rule + title + rule},
  };

  TempFolder board;
  std::string control;
  for (const auto& a : areas) {
    board.write("bbs/" + a.name + "/files.bbs", a.listing);
    control += "c:\\bbs\\" + a.name + "\\\r\n";
  }
  board.write("opus/kestrune.ctl", control);

  const test::BinaryRun first = run_binary(board.path());
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_NE(first.stdout_bytes.find("completed"), std::string::npos) << first.stdout_bytes;
  for (const auto& a : areas) {
    SCOPED_TRACE("area " + a.name + ", first run");
    EXPECT_EQ(printable(board.read("bbs/" + a.name + "/files.bbs")), printable(a.sorted));
    EXPECT_EQ(printable(board.read("bbs/" + a.name + "/files.bak")), printable(a.listing));
  }

  const test::BinaryRun second = run_binary(board.path());
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(printable(second.stdout_bytes), printable(first.stdout_bytes));
  for (const auto& a : areas) {
    SCOPED_TRACE("area " + a.name + ", second run");
    EXPECT_EQ(printable(board.read("bbs/" + a.name + "/files.bbs")), printable(a.sorted));
    EXPECT_EQ(printable(board.read("bbs/" + a.name + "/files.bak")), printable(a.sorted));
  }
}

}  // namespace
}  // namespace kestrune
