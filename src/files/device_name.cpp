/*
 * Recognises a device by its first four characters, in either case, and a colon right after them:
 * lpt1:x gives Lpt1, while LPT1 alone gives nothing.
 */
#include "files/device_name.h"

#include <array>
#include <cstddef>

#include "platform/bytes.h"

namespace kestrune {

std::optional<DosDevice> device_for_name(std::string_view name) {
  // The order must stay that of DosDevice, because the index found is cast to it.
  constexpr std::array<std::string_view, 9> kNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                   "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  const std::string head = upper_ascii(name.substr(0, 4));
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == head) return static_cast<DosDevice>(i);
  }
  return std::nullopt;
}

}  // namespace kestrune
