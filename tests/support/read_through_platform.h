// The bytes of a file read through a platform, for tests of what the platform opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrune::test {

// The bytes of the file, or "kind N" with the number of the failure kind of the open.
inline std::string read_through(Platform& p, std::string_view full_name) {
  const auto opened = p.open_file(full_name, OpenAccess::ReadOnly);
  if (!opened.ok()) return "kind " + std::to_string(static_cast<int>(opened.status.kind));
  std::string bytes;
  std::uint8_t buffer[512];
  for (;;) {
    const auto got = p.read(opened.value, buffer);
    if (!got.ok() || got.value == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), got.value);
  }
  p.close(opened.value);
  return bytes;
}

}  // namespace kestrune::test
