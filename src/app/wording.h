// Small pieces of the operator's lines, worded the same wherever they appear.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// An area prefix as the operator's lines show it: as written, or "(empty area
// prefix)" for an empty item.
inline std::string shown_prefix(const std::string& prefix) {
  return prefix.empty() ? "(empty area prefix)" : prefix;
}

// "1 entry", "2 entries".
inline std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace kestrune
