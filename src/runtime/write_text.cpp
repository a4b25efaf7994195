/*
 * Routes text by the selected channel number, where 0 means that none is selected and the console
 * takes it.
 */
#include "runtime/write_text.h"

#include "files/text_output.h"
#include "runtime/runtime.h"

namespace kestrune {

void write_text(Runtime& rt, std::string_view text, bool line_end) {
  if (rt.channels.selected() == 0) {
    rt.console.write_text(text, line_end);
  } else {
    write_to_selected(rt.channels, text, line_end);
  }
}

}  // namespace kestrune
