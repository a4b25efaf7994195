// What both consoles share: the positions move_cursor takes, and spaces().
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "console/stream_console.h"
#include "errors/run_error.h"
#include "support/doubles/console_doubles.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::code_of;

TEST(Console, MoveCursorBoundsOnTheScreenAndTheStream) {
  struct Row {
    int row, column;
    bool accepted;
  };
  // Positions count from 1. The rows take the corners of the 25 x 80 screen, then the first value
  // beyond each edge, then negative ones.
  const std::vector<Row> rows = {
      {25, 1, true},  {1, 80, true}, {25, 80, true}, {1, 1, true},   {26, 1, false},
      {1, 81, false}, {0, 1, false}, {1, 0, false},  {-1, 5, false}, {5, -32768, false},
  };
  const std::uint16_t refused = err::kIllegalFunctionCall;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.row) + "," + std::to_string(r.column));
    test::CountingRenderer renderer;
    ScreenConsole screen(renderer);
    screen.clear_screen();
    const ConsoleGrid blank = screen.grid();
    // The start at 7,7 differs from each position in the table, so a refused move that still
    // changed the cursor would show.
    screen.move_cursor(7, 7);
    // A code of 0 stands for a call that raised no error.
    EXPECT_EQ(code_of([&] { screen.move_cursor(r.row, r.column); }), r.accepted ? 0 : refused);
    EXPECT_EQ(screen.grid().cursor_row, r.accepted ? r.row : 7);
    EXPECT_EQ(screen.grid().cursor_column, r.accepted ? r.column : 7);
    EXPECT_EQ(screen.grid().cells, blank.cells) << "nothing is written";

    test::RecordingOutput out;
    StreamConsole stream(out);
    EXPECT_EQ(code_of([&] { stream.move_cursor(r.row, r.column); }), r.accepted ? 0 : refused);
    EXPECT_EQ(out.bytes(), "") << "nothing is written";
    // Even an accepted move, such as the one to 25,80, leaves the stream column at 1, since
    // nothing went to the stream.
    EXPECT_EQ(stream.stream_column(), 1);
  }
}

TEST(Console, Spaces) {
  EXPECT_EQ(spaces(0), "");
  EXPECT_EQ(spaces(1), " ");
  EXPECT_EQ(spaces(20), std::string(20, ' '));
  // 32767 is the largest signed 16-bit value; the refused counts below go down to the smallest,
  // -32768.
  EXPECT_EQ(spaces(32767).size(), 32767u);
  for (int n : {-1, -32768}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(code_of([&] { spaces(n); }), err::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace kestrune
