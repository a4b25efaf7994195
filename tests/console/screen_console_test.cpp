// The console on the screen: the fit rule, the pending wrap, scrolling, the teletype
// of the error report and the end of the run, read back from its grid.
#include "console/screen_console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/doubles/console_doubles.h"
#include "support/oracles/console_steps.h"

namespace kestrune {
namespace {

using test::CountingRenderer;
using test::repeat;
using test::write_progress_line;

struct Cursor {
  int row, column;
  bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "(" << c.row << "," << c.column << ")";
}

Cursor cursor_of(const ScreenConsole& con) {
  return {con.grid().cursor_row, con.grid().cursor_column};
}

// An 80 x 25 console on the screen, every row filled with a mark.
class Screen {
 public:
  explicit Screen(char mark = ' ') : con(out) {
    con.clear_screen();
    if (mark == ' ') return;
    for (int row = 1; row <= 25; ++row) {
      con.move_cursor(row, 1);
      con.write_text(repeat(mark, 80), false);
    }
  }
  std::string row(int r) const {
    const ConsoleGrid& grid = con.grid();
    const auto begin = grid.cells.begin() + (r - 1) * grid.width;
    return std::string(begin, begin + grid.width);
  }

  CountingRenderer out;
  ScreenConsole con;
};

TEST(ScreenConsole, ProgressLineWrapsByTheFitRule) {
  struct Row {
    int length;
    std::string row15, row16;
    Cursor end;
  };
  const std::string p53 = repeat('p', 53), p54 = repeat('p', 54), p63 = repeat('p', 63),
                    p64 = repeat('p', 64);
  const std::string lead = repeat('#', 9) + "Sorting ";
  const std::vector<Row> rows = {
      // Everything on row 15; the spaces end in column 80.
      {53, lead + p53 + repeat(' ', 10), repeat('#', 80), {16, 1}},
      // The path ends in column 71: the spaces do not fit and go to row 16.
      {54, lead + p54 + repeat('#', 9), repeat(' ', 10) + repeat('#', 70), {17, 1}},
      // The path ends in column 80.
      {63, lead + p63, repeat(' ', 10) + repeat('#', 70), {17, 1}},
      // The path does not fit after "Sorting " and starts on row 16.
      {64, lead + repeat('#', 63), p64 + repeat(' ', 10) + repeat('#', 6), {17, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    Screen s('#');
    write_progress_line(s.con, repeat('p', r.length));
    EXPECT_EQ(s.row(15), r.row15);
    EXPECT_EQ(s.row(16), r.row16);
    EXPECT_EQ(s.row(17), repeat('#', 80));
    EXPECT_EQ(s.row(14), repeat('#', 80));
    EXPECT_EQ(cursor_of(s.con), r.end);
  }
}

TEST(ScreenConsole, CompletionLineOverALongerProgressLine) {
  Screen s;
  write_progress_line(s.con, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  s.con.move_cursor(15, 18);
  s.con.write_text("completed", false);
  s.con.write_text(spaces(20), true);
  // What the previous path had beyond column 46 stays.
  EXPECT_EQ(s.row(15), repeat(' ', 9) + "Sorting completed" + repeat(' ', 20) + "3456789ABCD" +
                           repeat(' ', 23));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  EXPECT_EQ(s.row(16), repeat(' ', 80));
}

TEST(ScreenConsole, TextEndingInTheLastColumn) {
  struct Row {
    const char* name;
    int column;
    int length;
    bool line_end;
    Cursor end;
  };
  const std::vector<Row> rows = {
      {"10 bytes from column 71, line end: one row down", 71, 10, true, {6, 1}},
      {"80 bytes from column 1, line end: one row down", 1, 80, true, {6, 1}},
      {"10 bytes from column 71: pending wrap", 71, 10, false, {5, 81}},
      {"11 bytes from column 71 do not fit: next row", 71, 11, false, {6, 12}},
      {"81 bytes from column 1 wrap by themselves", 1, 81, false, {6, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Screen s;
    s.con.move_cursor(5, r.column);
    s.con.write_text(repeat('t', r.length), r.line_end);
    EXPECT_EQ(cursor_of(s.con), r.end);
    EXPECT_EQ(s.row(7), repeat(' ', 80)) << "never two rows down";
  }
}

TEST(ScreenConsole, AfterAPendingWrapAnEmptyTextStaysAndTheNextTextGoesDown) {
  Screen s;
  s.con.move_cursor(5, 71);
  s.con.write_text(repeat('t', 10), false);
  s.con.write_text("", false);
  EXPECT_EQ(cursor_of(s.con), (Cursor{5, 81}));
  s.con.write_text("z", false);
  EXPECT_EQ(cursor_of(s.con), (Cursor{6, 2}));
  EXPECT_EQ(s.row(6), "z" + repeat(' ', 79));
}

TEST(ScreenConsole, EmptyTextWithLineEndPerformsOnlyTheNewline) {
  for (int column : {10, 1}) {
    SCOPED_TRACE(column);
    Screen s('#');
    const auto before = s.con.grid().cells;
    s.con.move_cursor(5, column);
    s.con.write_text("", true);
    EXPECT_EQ(cursor_of(s.con), (Cursor{6, 1}));
    EXPECT_EQ(s.con.grid().cells, before);
  }
  // At the pending wrap, too: one newline, not two.
  Screen s;
  s.con.move_cursor(5, 71);
  s.con.write_text(repeat('t', 10), false);
  s.con.write_text("", true);
  EXPECT_EQ(cursor_of(s.con), (Cursor{6, 1}));
}

TEST(ScreenConsole, LineEndOnTheLastRowsScrollsRows1To24Only) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    Screen s;
    for (int r = 1; r <= 25; ++r) {
      s.con.move_cursor(r, 1);
      s.con.write_text("row " + std::to_string(r), false);
    }
    s.con.move_cursor(row, 8);
    s.con.write_text("!", true);
    const auto text = [](const std::string& t) { return t + repeat(' ', 80 - int(t.size())); };
    EXPECT_EQ(s.row(1), text("row 2"));
    EXPECT_EQ(s.row(22), text("row 23"));
    EXPECT_EQ(s.row(23), text(row == 24 ? "row 24 !" : "row 24"));
    EXPECT_EQ(s.row(24), repeat(' ', 80));
    EXPECT_EQ(s.row(25), text(row == 25 ? "row 25 !" : "row 25")) << "row 25 is never moved";
    EXPECT_EQ(cursor_of(s.con), (Cursor{24, 1}));
  }
}

TEST(ScreenConsole, MoveCursorEndsAPendingWrap) {
  Screen s;
  s.con.move_cursor(3, 1);
  s.con.write_text(repeat('w', 80), false);
  s.con.move_cursor(3, 3);
  s.con.write_text("ab", false);
  EXPECT_EQ(s.row(3), "wwab" + repeat('w', 76));
  EXPECT_EQ(cursor_of(s.con), (Cursor{3, 5}));
}

TEST(ScreenConsole, DirectOutputActsAsATeletype) {
  Screen s;
  s.con.move_cursor(14, 1);
  s.con.direct_output("\r\nDisk full\r\n");
  EXPECT_EQ(s.row(15), "Disk full" + repeat(' ', 71));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  // On the last row a line feed moves the whole screen up.
  s.con.move_cursor(25, 1);
  s.con.direct_output("last\r\n");
  EXPECT_EQ(s.row(24), "last" + repeat(' ', 76));
  EXPECT_EQ(s.row(14), "Disk full" + repeat(' ', 71));
  EXPECT_EQ(s.row(25), repeat(' ', 80));
  EXPECT_EQ(cursor_of(s.con), (Cursor{25, 1}));
}

TEST(ScreenConsole, FinishBlanksTheLastRowAndShowsTheCursor) {
  Screen s;
  s.con.move_cursor(24, 1);
  s.con.write_text("keep", false);
  s.con.move_cursor(25, 1);
  s.con.write_text("status", false);
  s.con.move_cursor(16, 1);
  EXPECT_EQ(s.out.finals(), 0);
  s.con.finish();
  EXPECT_EQ(s.row(25), repeat(' ', 80));
  EXPECT_EQ(s.row(24), "keep" + repeat(' ', 76));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  EXPECT_EQ(s.out.finals(), 1);
}

// The terminal follows the grid: every step that changes it is drawn at once, and only
// the end of the run shows the cursor again.
TEST(ScreenConsole, EveryChangeIsDrawnAtOnce) {
  CountingRenderer renderer;
  ScreenConsole con(renderer);
  con.clear_screen();
  EXPECT_EQ(renderer.shows(), 1);
  con.move_cursor(3, 3);
  EXPECT_EQ(renderer.shows(), 1) << "moving the cursor changes no cell";
  con.write_text("abc", true);
  EXPECT_EQ(renderer.shows(), 2);
  con.direct_output("\r\nreport\r\n");
  EXPECT_EQ(renderer.shows(), 3);
  EXPECT_EQ(renderer.finals(), 0);
  con.finish();
  EXPECT_EQ(renderer.shows(), 4);
  EXPECT_EQ(renderer.finals(), 1);
}

}  // namespace
}  // namespace kestrune
