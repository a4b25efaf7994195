#include "listing/listing_line.h"

namespace kestrune {

LineKind classify_line(std::string_view line) {
  if (line.size() >= kContinuationIndent && line.find_first_not_of(' ') >= kContinuationIndent) {
    return LineKind::Continuation;
  }
  if (!line.empty() && line.front() == ' ') return LineKind::PassThrough;
  return LineKind::Entry;
}

std::string_view sort_key(std::string_view entry_line) {
  return entry_line.substr(0, entry_line.find_first_of(" \t"));
}

}  // namespace kestrune
