// The console: a grid of W x H character cells with a cursor, drawn on a terminal
// or, when standard output is redirected, written as a byte stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The screen's cells. Every byte placed and every cell blanked has the standard
// attribute, light grey on black, so the grid holds the bytes alone.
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

// Where console output goes: a terminal that shows the grid, or the redirected stream.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Redirected standard output: the bytes of the stream. Failures are ignored.
  virtual void stream(std::string_view bytes) = 0;
  // On a terminal: show the grid as it stands; `final` shows the cursor again.
  virtual void show(const ConsoleGrid& grid, bool final) = 0;
};

class Console {
 public:
  Console(ConsoleOutput& output, bool redirected, int width = 80, int height = 25)
      : output_(output), redirected_(redirected), grid_(width, height) {}

  void write_text(std::string_view text, bool line_end);
  void clear_screen();
  // Raises 5 "Illegal function call" outside the screen; the cursor stays.
  void move_cursor(int row, int column);
  // Direct console output for the error report: bytes as they are, CR and LF
  // acting as on a teletype.
  void direct_output(std::string_view bytes);
  // End of the run: blanks the last row and shows the cursor again.
  void finish();

  const ConsoleGrid& grid() const { return grid_; }
  int stream_column() const { return stream_column_; }

 private:
  void put(std::uint8_t byte);
  void newline();
  void show() { output_.show(grid_, false); }

  ConsoleOutput& output_;
  bool redirected_;
  ConsoleGrid grid_;
  int stream_column_ = 1;
  std::string pending_stream_;
};

// A string of n spaces; raises 5 "Illegal function call" for n below 0.
std::string spaces(int n);

}  // namespace kestrune
