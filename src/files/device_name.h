// The device names that opening a channel recognises ("LPT1:" and the like).
#pragma once

#include <optional>
#include <string_view>

namespace kestrune {

enum class DosDevice { Kybd, Scrn, Cons, Com1, Com2, Lpt1, Lpt2, Lpt3, Pipe };

std::optional<DosDevice> device_for_name(std::string_view name);

}  // namespace kestrune
