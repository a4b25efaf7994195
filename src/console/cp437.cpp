/*
 * Maps a character byte to a UTF-8 view into static storage, so the result stays valid for the
 * whole run. Bytes from 128 up come from one table and printable ASCII from another; 127 has its
 * own glyph, and control bytes become a space.
 */
#include "console/cp437.h"

#include <array>

namespace kestrune {

namespace {
// Bytes 128 to 255.
constexpr std::array<std::string_view, 128> kUpperHalf{
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// Entry i holds the character 32 + i, so byte 65 is found at index 33.
constexpr std::array<char, 96> ascii_table() {
  std::array<char, 96> t{};
  for (int i = 0; i < 96; ++i)
    t[static_cast<std::size_t>(i)] = static_cast<char>(32 + i);
  return t;
}
constexpr std::array<char, 96> kAscii = ascii_table();
}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) {
  if (byte >= 128) return kUpperHalf[byte - 128u];
  // Tested before the ASCII range, whose last entry is the bare control character 127.
  if (byte == 127) return "\u2302";  // house
  if (byte >= 32) return std::string_view(&kAscii[byte - 32u], 1);
  return " ";
}

}  // namespace kestrune
