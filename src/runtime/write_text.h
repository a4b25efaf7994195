// write_text: text goes to the selected channel, or to the console when none is
// selected.
#pragma once

#include <string_view>

namespace kestrune {

struct Runtime;

// A line end adds CR LF (on the console: a newline) and clears the selection.
void write_text(Runtime& rt, std::string_view text, bool line_end);

}  // namespace kestrune
