/*
 * Draws the grid by comparing it with shown_, the copy of what was last sent, and emitting one
 * cursor move plus glyphs for each run of changed cells. The output of a call is gathered and
 * written at once. shown_ is sized on first use, so later grids must have the same size.
 */
#include "console/terminal_renderer.h"

#include <algorithm>
#include <string>

#include "console/cp437.h"

namespace kestrune {

void TerminalRenderer::append_glyph(std::string& out, std::uint8_t byte) const {
  if (utf8_) {
    out += cp437_glyph(byte);
  } else {
    // A control byte would act on the terminal instead of filling a cell.
    out.push_back(byte < 32 ? ' ' : static_cast<char>(byte));
  }
}

void TerminalRenderer::show(const ConsoleGrid& grid, bool final) {
  std::string out;
  if (shown_.empty()) {
    // First use: hide the cursor, take the standard attribute and clear.
    out += "\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J";
    shown_.assign(grid.cells.size(), ' ');
  }
  for (int row = 1; row <= grid.height; ++row) {
    int column = 1;
    while (column <= grid.width) {
      const auto i = static_cast<std::size_t>((row - 1) * grid.width + (column - 1));
      if (grid.cells[i] == shown_[i]) {
        ++column;
        continue;
      }
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
      // The run stops at the row's end, so drawing never relies on the terminal to wrap.
      for (auto j = i; column <= grid.width && grid.cells[j] != shown_[j]; ++j, ++column) {
        append_glyph(out, grid.cells[j]);
        shown_[j] = grid.cells[j];
      }
    }
  }
  if (final) {
    // A pending wrap leaves the cursor at width + 1, which is no real column.
    const int column = std::min(grid.cursor_column, grid.width);
    out += "\x1b[" + std::to_string(grid.cursor_row) + ";" + std::to_string(column) + "H";
    out += "\x1b[0m\x1b[?25h";
  }
  out_.write(out);
}

}  // namespace kestrune
