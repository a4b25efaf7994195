/*
 * Holds the row-fitting, cursor-range and padding rules as free functions, so that the screen and
 * stream consoles can apply the same ones.
 */
#include "console/console.h"

#include "errors/run_error.h"

namespace kestrune {

bool begins_on_next_row(long used, std::size_t length, int width) {
  // With 70 of 80 cells used, 10 characters still fit and 11 do not.
  return used > 0 && static_cast<long>(length) > width - used;
}

void check_screen_position(int row, int column, int width, int height) {
  if (row < 1 || row > height || column < 1 || column > width) {
    raise_run_error(err::kIllegalFunctionCall);
  }
}

std::string spaces(int n) {
  if (n < 0) raise_run_error(err::kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace kestrune
