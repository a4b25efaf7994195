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

std::string_view sort_key(std::string_view entry_line) {
  // A plain loop: find_first_of makes a library call for every byte.
  std::size_t n = 0;
  while (n < entry_line.size() && entry_line[n] != ' ' && entry_line[n] != '\t')
    ++n;
  return entry_line.substr(0, n);
}

}  // namespace kestrune
