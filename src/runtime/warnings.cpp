#include "runtime/warnings.h"

#include "platform/standard_streams.h"

namespace kestrune {

void StandardErrorWarnings::warn(std::string_view line) {
  held_ += line;
  held_ += '\n';
  if (!hold_to_end_) write_held();
}

void StandardErrorWarnings::write_held() {
  write_all(kStandardError, held_);
  held_.clear();
}

}  // namespace kestrune
