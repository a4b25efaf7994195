// ConsoleGrid: the screen's character cells and its cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune {

// Every byte placed and every cell blanked has the standard attribute, light grey on
// black, so the grid holds the bytes alone.
struct ConsoleGrid {
  ConsoleGrid(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w * h), ' ') {}

  std::uint8_t at(int row, int column) const { return cells[index(row, column)]; }
  std::uint8_t& at(int row, int column) { return cells[index(row, column)]; }
  // Moves rows top + 1 .. bottom up by one and blanks row bottom.
  void scroll_up(int top, int bottom);
  void blank_row(int row);

  int width;
  int height;
  std::vector<std::uint8_t> cells;
  int cursor_row = 1;
  int cursor_column = 1;  // width + 1 is the pending wrap

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * width + (column - 1));
  }
};

}  // namespace kestrune
