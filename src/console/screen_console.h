// ScreenConsole: the console on the screen: a grid with a cursor that wraps at the last
// column and scrolls rows 1 to H - 1, drawn by a renderer after every step.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/console_grid.h"
#include "console/screen_renderer.h"

namespace kestrune {

class ScreenConsole final : public Console {
 public:
  explicit ScreenConsole(ScreenRenderer& renderer, int width = kScreenWidth,
                         int height = kScreenHeight)
      : renderer_(renderer), grid_(width, height) {}

  void write_text(std::string_view text, bool line_end) override;
  void clear_screen() override;
  void move_cursor(int row, int column) override;
  // CR and LF act as on a teletype; LF on the last row scrolls the whole screen.
  void direct_output(std::string_view bytes) override;
  void finish() override;

  const ConsoleGrid& grid() const { return grid_; }

 private:
  void put(std::uint8_t byte);
  void newline();
  void show() { renderer_.show(grid_, false); }

  ScreenRenderer& renderer_;
  ConsoleGrid grid_;
};

}  // namespace kestrune
