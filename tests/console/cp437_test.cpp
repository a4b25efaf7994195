// Code page 437: the UTF-8 glyph of every byte the screen shows.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "support/oracles/utf8_glyphs.h"

namespace kestrune {
namespace {

using test::decode_utf8;
using test::kKnownGlyphs;

TEST(Cp437, UpperHalfGlyphs) {
  for (const auto& g : kKnownGlyphs) {
    SCOPED_TRACE(int(g.byte));
    const std::string utf8(cp437_glyph(g.byte));
    std::size_t i = 0;
    EXPECT_EQ(decode_utf8(utf8, i), g.code_point);
    EXPECT_EQ(i, utf8.size());
  }
  // Every byte from 128 up is one code point of its own.
  std::set<char32_t> seen;
  for (int b = 128; b <= 255; ++b) {
    const std::string utf8(cp437_glyph(static_cast<std::uint8_t>(b)));
    std::size_t i = 0;
    const char32_t cp = decode_utf8(utf8, i);
    EXPECT_EQ(i, utf8.size()) << b;
    EXPECT_GE(cp, 0xA0u) << b;
    seen.insert(cp);
  }
  EXPECT_EQ(seen.size(), 128u);
  for (int b = 32; b < 127; ++b)
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(b)), std::string(1, char(b)));
}

}  // namespace
}  // namespace kestrune
