/*
 * Scrolls and blanks whole rows of the row-by-row cell vector in place, leaving the cursor alone.
 */
#include "console/console_grid.h"

#include <algorithm>

namespace kestrune {

void ConsoleGrid::scroll_up(int top, int bottom) {
  const auto first = cells.begin() + static_cast<std::ptrdiff_t>(index(top, 1));
  const auto last = cells.begin() + static_cast<std::ptrdiff_t>(index(bottom, 1)) + width;
  // Rotating by one row carries the old top row to the bottom, where blank_row overwrites it.
  std::rotate(first, first + width, last);
  blank_row(bottom);
}

void ConsoleGrid::blank_row(int row) {
  std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width, ' ');
}

}  // namespace kestrune
