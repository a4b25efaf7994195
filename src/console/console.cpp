#include "console/console.h"

#include <algorithm>

#include "errors/run_error.h"

namespace kestrune {

void ConsoleGrid::scroll_up(int top, int bottom) {
  const auto first = cells.begin() + static_cast<std::ptrdiff_t>(index(top, 1));
  const auto last = cells.begin() + static_cast<std::ptrdiff_t>(index(bottom, 1)) + width;
  std::rotate(first, first + width, last);
  blank_row(bottom);
}

void ConsoleGrid::blank_row(int row) {
  std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width, ' ');
}

void Console::write_text(std::string_view text, bool line_end) {
  const long before = (redirected_ ? stream_column_ : grid_.cursor_column) - 1;
  if (before > 0 && static_cast<long>(text.size()) > grid_.width - before) newline();
  for (char c : text)
    put(static_cast<std::uint8_t>(c));
  if (line_end) newline();
  if (redirected_) {
    output_.stream(pending_stream_);
    pending_stream_.clear();
  } else {
    show();
  }
}

void Console::put(std::uint8_t byte) {
  if (redirected_) {
    pending_stream_.push_back(static_cast<char>(byte));
    ++stream_column_;
    return;
  }
  if (grid_.cursor_column == grid_.width + 1) newline();
  grid_.at(grid_.cursor_row, grid_.cursor_column) = byte;
  ++grid_.cursor_column;
}

void Console::newline() {
  if (redirected_) {
    pending_stream_ += "\r\n";
    stream_column_ = 1;
    return;
  }
  const int scroll_bottom = grid_.height - 1;
  if (grid_.cursor_row >= scroll_bottom) {
    grid_.cursor_row = scroll_bottom;
    grid_.scroll_up(1, scroll_bottom);
  } else {
    ++grid_.cursor_row;
  }
  grid_.cursor_column = 1;
}

void Console::clear_screen() {
  std::fill(grid_.cells.begin(), grid_.cells.end(), ' ');
  grid_.cursor_row = 1;
  grid_.cursor_column = 1;
  if (!redirected_) show();
}

void Console::move_cursor(int row, int column) {
  if (row < 1 || row > grid_.height || column < 1 || column > grid_.width) {
    raise_run_error(err::kIllegalFunctionCall);
  }
  grid_.cursor_row = row;
  grid_.cursor_column = column;
}

void Console::direct_output(std::string_view bytes) {
  if (redirected_) {
    output_.stream(bytes);
    return;
  }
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
      if (grid_.cursor_column == grid_.width + 1) direct_output("\r\n");
      grid_.at(grid_.cursor_row, grid_.cursor_column) = static_cast<std::uint8_t>(c);
      ++grid_.cursor_column;
    }
  }
  show();
}

void Console::finish() {
  if (redirected_) return;
  grid_.blank_row(grid_.height);
  output_.show(grid_, true);
}

std::string spaces(int n) {
  if (n < 0) raise_run_error(err::kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace kestrune
