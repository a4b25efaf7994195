// write_text: to the selected channel, or to the console when none is selected; the
// selection lasts until a line end or a close.
#include "runtime/write_text.h"

#include <gtest/gtest.h>

#include <string>

#include "files/opening_and_closing.h"
#include "files/text_output.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::code_of;
using test::TempFolder;

constexpr int kInput = 1;
constexpr int kOutput = 2;

// A board whose out.txt is open for output on channel 3, with in.txt beside it. The run
// reads a folder once, so in.txt is there before.
struct OutputBoard {
  OutputBoard() {
    board.write("in.txt", "abc\r\n");
    open_channel(rt.channels, "out.txt", 3, -1, kOutput);
  }
  std::string file() const { return board.read("out.txt"); }

  TempFolder board;
  BoardRuntime runtime{board};
  Runtime& rt = runtime.rt;
  const std::string& console = runtime.output.bytes();
};

TEST(WriteText, TheSelectionLastsUntilALineEndOrAClose) {
  OutputBoard b;
  open_channel(b.rt.channels, "other.txt", 4, -1, kOutput);

  write_text(b.rt, "before any selection", true);
  EXPECT_EQ(b.console, "before any selection\r\n");

  select_output(b.rt.channels, 3);
  write_text(b.rt, "a", false);
  write_text(b.rt, "b", true);  // still selected; the line end clears the selection
  write_text(b.rt, "c", true);
  EXPECT_EQ(b.console, "before any selection\r\nc\r\n");

  // Closing any channel clears the selection, also of a channel it does not close.
  select_output(b.rt.channels, 3);
  write_text(b.rt, "d", false);
  close_channels(b.rt.channels, {4});
  write_text(b.rt, "e", true);
  EXPECT_EQ(b.console, "before any selection\r\nc\r\ne\r\n");

  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), "ab\r\nd");
  EXPECT_EQ(b.board.read("other.txt"), "");
}

TEST(WriteText, AfterARefusedSelectionTheTextGoesToTheConsole) {
  OutputBoard b;
  open_channel(b.rt.channels, "in.txt", 1, -1, kInput);
  EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 1); }), err::kBadFileMode);
  EXPECT_EQ(code_of([&] { select_output(b.rt.channels, 7); }), err::kBadFileNameOrNumber);
  write_text(b.rt, "to the console", true);
  EXPECT_EQ(b.console, "to the console\r\n");
  close_channels(b.rt.channels, {1, 3});
  EXPECT_EQ(b.file(), "");
}

TEST(WriteText, TextForAChannelNeverReachesTheConsole) {
  OutputBoard b;
  const std::string long_text(2000, 'x');
  select_output(b.rt.channels, 3);
  write_text(b.rt, long_text, false);
  write_text(b.rt, "\r\n", true);
  close_channels(b.rt.channels, {3});
  EXPECT_EQ(b.file(), long_text + "\r\n\r\n");
  EXPECT_EQ(b.console, "");
}

}  // namespace
}  // namespace kestrune
