#include "runtime/warnings.h"

#include <string>

#include "platform/standard_streams.h"

namespace kestrune {

void StandardErrorWarnings::warn(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_all(kStandardError, text);
}

}  // namespace kestrune
