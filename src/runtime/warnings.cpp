/*
 * Every line passes through held_, which is written at once or left to gather until write_held, so
 * lines keep their order.
 */
#include "runtime/warnings.h"

namespace kestrune {

void StandardErrorWarnings::note(Priority priority, std::string_view line) {
  if (journal_priorities_) {
    held_ += '<';
    held_ += static_cast<char>('0' + static_cast<int>(priority));
    held_ += '>';
  }
  held_ += line;
  held_ += '\n';
  if (!hold_to_end_) write_held();
}

void StandardErrorWarnings::write_held() {
  out_.write(held_);
  held_.clear();
  hold_to_end_ = false;
}

}  // namespace kestrune
