// The glyphs of the board's character set (code page 437) as UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

// The UTF-8 form of a byte from 32 to 255 as code page 437 shows it.
std::string_view cp437_glyph(std::uint8_t byte);

}  // namespace kestrune
