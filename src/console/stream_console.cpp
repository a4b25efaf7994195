/*
 * Gathers each text and its line ends in pending_ and writes them in one call, while the stream
 * column is tracked for the fit rule.
 */
#include "console/stream_console.h"

namespace kestrune {

void StreamConsole::write_text(std::string_view text, bool line_end) {
  if (begins_on_next_row(stream_column_ - 1, text.size(), width_)) newline();
  pending_ += text;
  stream_column_ += static_cast<int>(text.size());
  if (line_end) newline();
  // A quiet stream still advances the column; only the bytes are dropped.
  if (text_ == StreamText::ScreenAndReport) out_.write(pending_);
  pending_.clear();
}

void StreamConsole::newline() {
  pending_ += "\r\n";
  stream_column_ = 1;
}

void StreamConsole::move_cursor(int row, int column) {
  check_screen_position(row, column, width_, height_);
}

}  // namespace kestrune
