// The listing reader: sorts each line of a backup into an entry, a continuation
// line of the entry before it, or a pass-through line written out at once.
#pragma once

#include "listing/entry_table.h"

namespace kestrune {

struct Runtime;

inline constexpr std::size_t kMaxStringLength = 32767;
inline constexpr std::size_t kContinuationIndent = 13;

void read_listing(Runtime& rt, int input, int output, EntryTable& table);

}  // namespace kestrune
