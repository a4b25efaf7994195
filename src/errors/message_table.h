// The MessageTable: the text each RunError number is reported with.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

// The text of a code; numbers without a text give "Unprintable error".
std::string_view message_for(std::uint16_t code);

}  // namespace kestrune
