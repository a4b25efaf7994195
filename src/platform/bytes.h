// Byte strings as every layer handles them: ASCII letter case (no other byte
// changes), the two directory separators, and the limits of the run's strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The longest string of the run, and the longest line or item one read delivers.
inline constexpr std::size_t kMaxStringLength = 32767;
inline constexpr std::size_t kMaxReadLength = 32766;

inline constexpr bool is_separator(char c) {
  return c == '\\' || c == '/';
}
inline constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
inline constexpr bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
inline constexpr bool is_letter(char c) {
  return is_lower(c) || is_upper(c);
}
inline constexpr char to_upper(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
inline constexpr char to_lower(char c) {
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = to_upper(c);
  return out;
}

}  // namespace kestrune
