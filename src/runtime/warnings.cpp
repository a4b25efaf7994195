#include "runtime/warnings.h"

namespace kestrune {

void StandardErrorWarnings::warn(std::string_view line) {
  held_ += line;
  held_ += '\n';
  if (!hold_to_end_) write_held();
}

void StandardErrorWarnings::write_held() {
  out_.write(held_);
  held_.clear();
}

}  // namespace kestrune
