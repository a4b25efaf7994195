// The two places console output can go: a terminal, drawn with ECMA-48 (VT100)
// sequences, and the redirected byte stream.
#pragma once

#include <string>
#include <vector>

#include "textio/console.h"

namespace kestrune {

// Writes the stream to a file descriptor; failures to write are ignored.
class StreamOutput : public ConsoleOutput {
 public:
  explicit StreamOutput(int fd) : fd_(fd) {}
  void stream(std::string_view bytes) override;
  void show(const ConsoleGrid&, bool) override {}

 private:
  int fd_;
};

// Draws the grid at the terminal's top-left, sending only the cells that changed.
class TerminalOutput : public ConsoleOutput {
 public:
  TerminalOutput(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}
  void stream(std::string_view) override {}
  void show(const ConsoleGrid& grid, bool final) override;

 private:
  void append_glyph(std::string& out, std::uint8_t byte) const;

  int fd_;
  bool utf8_;  // the terminal's character set is UTF-8: show bytes 128 to 255 as glyphs
  std::vector<std::uint8_t> shown_;  // what the terminal shows now
};

// Writes all bytes, retrying after interruptions; gives up silently on failure.
void write_all(int fd, std::string_view bytes);

}  // namespace kestrune
