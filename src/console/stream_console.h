// StreamConsole: the console when standard output is redirected: the screen text as a
// byte stream, each line end as CR LF. The fit rule counts from the stream column,
// which has no bound of its own; the screen steps write nothing to the stream. A quiet
// stream (--quiet) carries the error report alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/output_stream.h"

namespace kestrune {

// What reaches the stream.
enum class StreamText : std::uint8_t {
  ScreenAndReport,
  ReportOnly,  // the screen text is left out; the cursor positions are still checked
};

class StreamConsole final : public Console {
 public:
  explicit StreamConsole(OutputStream& out, StreamText text = StreamText::ScreenAndReport,
                         int width = kScreenWidth, int height = kScreenHeight)
      : out_(out), text_(text), width_(width), height_(height) {}

  // Each text reaches the stream in one write, with its line end.
  void write_text(std::string_view text, bool line_end) override;
  // The screen is not drawn while its text goes to the stream: nothing to blank.
  void clear_screen() override {}
  // Only the position is checked: the stream column stays where it is.
  void move_cursor(int row, int column) override;
  void direct_output(std::string_view bytes) override { out_.write(bytes); }
  // The screen was never drawn: nothing to put back.
  void finish() override {}

  // The column at which the next byte of the stream lands; 1 at the start of a line.
  int stream_column() const { return stream_column_; }

 private:
  void newline();

  OutputStream& out_;
  StreamText text_;
  int width_;
  int height_;
  int stream_column_ = 1;
  std::string pending_;  // the bytes of the text being written
};

}  // namespace kestrune
