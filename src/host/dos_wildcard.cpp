/*
 * Pattern and name are each laid out as eleven blank-filled characters, so a match is one
 * comparison by position, without backtracking. The layout cuts overlong parts silently. The
 * short-name check therefore works on the raw text, and a match alone does not show that a name is
 * valid 8.3.
 */
#include "host/dos_wildcard.h"

#include <array>
#include <cstddef>

namespace kestrune {

namespace {
using Fields = std::array<char, 11>;

// Splits a name at its first dot into a name field of 8 and an extension of 3.
Fields to_fields(std::string_view name, bool expand_stars) {
  Fields f;
  f.fill(' ');
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // With stars expanded, "A*.T" becomes 'A', seven '?', 'T' and two blanks; what follows a star in
  // its part is ignored.
  auto fill = [&](std::string_view part, std::size_t start, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (expand_stars && part[i] == '*') {
        for (std::size_t j = i; j < width; ++j)
          f[start + j] = '?';
        return;
      }
      f[start + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return f;
}

bool is_bad_character(unsigned char c) {
  constexpr std::string_view kBad = "\"+,:;<=>[]|\\/*?.";
  // The dot is listed because callers split at the first one: "A.B.C" leaves "B.C" as extension
  // and is refused.
  return c < 32 || kBad.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_short_part(std::string_view part, std::size_t max) {
  if (part.size() > max) return false;
  for (char c : part) {
    if (is_bad_character(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view name) {
  const Fields p = to_fields(pattern, true);
  const Fields n = to_fields(name, false);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

bool is_short_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || !is_short_part(base, 8)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  // A trailing dot, as in "A.", is refused.
  return !ext.empty() && is_short_part(ext, 3);
}

}  // namespace kestrune
