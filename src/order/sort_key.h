// The sort key of an entry line, and how two keys compare.
#pragma once

#include <string_view>

namespace kestrune {

// The leading run of an entry line that holds no space and no TAB.
std::string_view sort_key(std::string_view entry_line);

// Byte order, each byte unsigned; a key that starts a longer one is the smaller.
bool key_greater(std::string_view a, std::string_view b);

}  // namespace kestrune
