// The screen steps of the run as the console tests replay them.
#pragma once

#include <string>

#include "console/console.h"

namespace kestrune::test {

// n copies of a byte.
inline std::string repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// The progress line of one area: "Sorting " at row 15, column 10, the path, 10 spaces
// and the line end.
inline void write_progress_line(Console& console, const std::string& path) {
  console.move_cursor(15, 10);
  console.write_text("Sorting ", false);
  console.write_text(path, false);
  console.write_text(spaces(10), true);
}

}  // namespace kestrune::test
