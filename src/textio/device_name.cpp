/*
 * Recognises a device name by its first five characters: four letters in either case, then a
 * colon. What follows the colon is not looked at.
 */
#include "textio/device_name.h"

#include <array>
#include <cstddef>

namespace kestrune {

std::optional<Device> device_for_name(std::string_view name) {
  constexpr std::array<std::string_view, 9> kNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                   "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  char head[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = name[i];
    head[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The table index becomes the Device value, so the names must keep the enumerators' order.
    if (kNames[i] == std::string_view(head, 4)) return static_cast<Device>(i);
  }
  return std::nullopt;
}

}  // namespace kestrune
