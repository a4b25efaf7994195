/*
 * Judges a line by its leading spaces alone, testing the 13-space indent before the single space
 * with which that indent also begins.
 */
#include "listing/listing_line.h"

namespace kestrune {

LineKind classify_line(std::string_view line) {
  constexpr std::string_view kIndent = "             ";
  static_assert(kIndent.size() == kContinuationIndent);
  if (line.substr(0, kContinuationIndent) == kIndent) {
    return LineKind::Continuation;
  }
  if (!line.empty() && line.front() == ' ') return LineKind::PassThrough;
  return LineKind::Entry;
}

}  // namespace kestrune
