// The console of a run: the text screen of W x H cells, or, when standard output is
// redirected, the byte stream the screen text becomes. Both follow the same fit rule
// and refuse the same cursor positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The standard text mode.
inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;

class Console {
 public:
  virtual ~Console() = default;
  /// Writes the text, on the next row when it does not fit on this one (the fit rule),
  /// then a newline when `line_end` is set.
  virtual void write_text(std::string_view text, bool line_end) = 0;
  /// Blanks the screen and puts the cursor at row 1, column 1.
  virtual void clear_screen() = 0;
  /// Raises 5 "Illegal function call" outside the screen; the cursor stays.
  virtual void move_cursor(int row, int column) = 0;
  /// Direct console output for the error report: the bytes as they are.
  virtual void direct_output(std::string_view bytes) = 0;
  /// End of the run: blanks the last row and shows the cursor again.
  virtual void finish() = 0;
};

// The fit rule: after `used` cells of a row of `width`, a text longer than the rest of
// the row begins on the next row. An empty row takes any text.
bool begins_on_next_row(long used, std::size_t length, int width);

// Raises 5 "Illegal function call" unless the position lies on a screen of
// width x height.
void check_screen_position(int row, int column, int width, int height);

// A string of n spaces; raises 5 "Illegal function call" for n below 0.
std::string spaces(int n);

}  // namespace kestrune
