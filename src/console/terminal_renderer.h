// TerminalRenderer: the screen drawn on a terminal with ECMA-48 (VT100) sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_grid.h"
#include "console/screen_renderer.h"
#include "platform/output_stream.h"

namespace kestrune {

// Draws the grid at the terminal's top-left, sending only the cells that changed.
class TerminalRenderer final : public ScreenRenderer {
 public:
  TerminalRenderer(OutputStream& out, bool utf8) : out_(out), utf8_(utf8) {}
  void show(const ConsoleGrid& grid, bool final) override;

 private:
  void append_glyph(std::string& out, std::uint8_t byte) const;

  OutputStream& out_;
  bool utf8_;  // the terminal's character set is UTF-8: show bytes 128 to 255 as glyphs
  std::vector<std::uint8_t> shown_;  // what the terminal shows now
};

}  // namespace kestrune
