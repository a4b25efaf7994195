// The name rule: every file name becomes a FullPath before it reaches the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

inline constexpr std::size_t kMaxFullPath = 129;

struct FullPath {
  std::string text;            // "C:" then the absolute path, upper case
  std::size_t last_start = 0;  // first character of the last component
  bool has_wildcard = false;   // the last component holds '*' or '?'

  std::string_view directory() const { return std::string_view(text).substr(0, last_start); }
};

// Raises 64 "Bad file name" or 68 "Device unavailable".
FullPath make_full_path(Platform& platform, std::string_view name);

}  // namespace kestrune
