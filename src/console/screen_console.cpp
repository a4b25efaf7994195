/*
 * Lays text out in a character grid and hands the grid to the renderer. write_text goes through
 * put and newline, which scroll only the rows above the last one, while direct_output handles CR
 * and LF itself and can scroll the whole screen. move_cursor changes the cursor without drawing.
 */
#include "console/screen_console.h"

#include <algorithm>

namespace kestrune {

void ScreenConsole::write_text(std::string_view text, bool line_end) {
  if (begins_on_next_row(grid_.cursor_column - 1, text.size(), grid_.width)) newline();
  for (char c : text)
    put(static_cast<std::uint8_t>(c));
  if (line_end) newline();
  show();
}

void ScreenConsole::put(std::uint8_t byte) {
  // The wrap waits for the next byte, so filling a row to its last cell does not scroll by itself.
  if (grid_.cursor_column == grid_.width + 1) newline();
  grid_.at(grid_.cursor_row, grid_.cursor_column) = byte;
  ++grid_.cursor_column;
}

void ScreenConsole::newline() {
  const int scroll_bottom = grid_.height - 1;
  // Also catches a cursor placed on the last row: with 25 rows, a newline from row 24 or 25
  // scrolls rows 1 to 24 and continues on row 24.
  if (grid_.cursor_row >= scroll_bottom) {
    grid_.cursor_row = scroll_bottom;
    grid_.scroll_up(1, scroll_bottom);
  } else {
    ++grid_.cursor_row;
  }
  grid_.cursor_column = 1;
}

void ScreenConsole::clear_screen() {
  std::fill(grid_.cells.begin(), grid_.cells.end(), ' ');
  grid_.cursor_row = 1;
  grid_.cursor_column = 1;
  show();
}

void ScreenConsole::move_cursor(int row, int column) {
  check_screen_position(row, column, grid_.width, grid_.height);
  grid_.cursor_row = row;
  grid_.cursor_column = column;
}

void ScreenConsole::direct_output(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      grid_.cursor_column = 1;
    } else if (c == '\n') {
      if (grid_.cursor_row == grid_.height) {
        grid_.scroll_up(1, grid_.height);
      } else {
        ++grid_.cursor_row;
      }
    } else {
      // The nested call sees only CR and LF, so it goes no deeper.
      if (grid_.cursor_column == grid_.width + 1) direct_output("\r\n");
      grid_.at(grid_.cursor_row, grid_.cursor_column) = static_cast<std::uint8_t>(c);
      ++grid_.cursor_column;
    }
  }
  show();
}

void ScreenConsole::finish() {
  grid_.blank_row(grid_.height);
  renderer_.show(grid_, true);
}

}  // namespace kestrune
