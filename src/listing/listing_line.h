// The kinds of line a listing holds, and the sort key of an entry line.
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

// The leading run of an entry line that holds no space and no TAB.
std::string_view sort_key(std::string_view entry_line);

}  // namespace kestrune
