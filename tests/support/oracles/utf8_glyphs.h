// Reading UTF-8 back, and some glyphs of code page 437 known by their code points, for
// the tests of what the terminal is sent.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

// Decodes one UTF-8 sequence at `i`, moving past it.
inline char32_t decode_utf8(const std::string& s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s.at(k)); };
  const unsigned lead = b(i);
  int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = more == 0   ? lead
                : more == 1 ? (lead & 0x1F)
                : more == 2 ? (lead & 0x0F)
                            : (lead & 7);
  if (lead >= 0x80 && lead < 0xC0) ADD_FAILURE() << "stray continuation byte at " << i;
  ++i;
  for (; more > 0; --more, ++i) {
    if ((b(i) & 0xC0) != 0x80) ADD_FAILURE() << "bad continuation byte at " << i;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}

// Code page 437 glyphs of some bytes from 128 up, as Unicode code points.
struct Glyph {
  std::uint8_t byte;
  char32_t code_point;
};
inline const std::vector<Glyph> kKnownGlyphs = {
    {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0xB0, 0x2591},
    {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
    {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFF, 0x00A0},
};

}  // namespace kestrune::test
