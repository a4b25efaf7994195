// The kinds of line a listing holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrune {

inline constexpr std::size_t kContinuationIndent = 13;

enum class LineKind {
  Continuation,  // the first 13 characters are spaces: goes with the entry before it
  PassThrough,   // begins with a space: a header line, written at once
  Entry,         // anything else, an empty line and a TAB-led line included
};

LineKind classify_line(std::string_view line);

}  // namespace kestrune
