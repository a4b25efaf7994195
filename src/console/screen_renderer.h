// ScreenRenderer: where the screen is drawn (the terminal).
#pragma once

#include "console/console_grid.h"

namespace kestrune {

class ScreenRenderer {
 public:
  virtual ~ScreenRenderer() = default;
  /// Shows the grid as it stands; `final`, at the end of the run, shows the cursor again.
  virtual void show(const ConsoleGrid& grid, bool final) = 0;
};

}  // namespace kestrune
