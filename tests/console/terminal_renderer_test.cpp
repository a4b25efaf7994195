// The terminal renderer: the grid drawn with ECMA-48 sequences, read back by a model of
// the terminal, in UTF-8 and in an 8-bit character set.
#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/doubles/console_doubles.h"
#include "support/oracles/utf8_glyphs.h"

namespace kestrune {
namespace {

using test::decode_utf8;
using test::kKnownGlyphs;
using test::RecordingOutput;

// A screen of 80 x 25 cells that follows the sequences the renderer sends.
struct ScreenModel {
  // The cells start as '?' and not as blanks, so a part of the screen the renderer neither clears
  // nor draws shows up as a mismatch.
  explicit ScreenModel(bool utf8_mode) : utf8(utf8_mode), cells(80 * 25, U'?') {}

  // Cells, position and cursor state stay between calls, so a later update is applied on top of
  // the earlier drawing, as on a real terminal. A failed ASSERT only leaves this function; the
  // calling test goes on.
  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
        // The scan starts after ESC and '[' and stops at the first byte that is no parameter. For
        // ESC [16;1H, control gets "16;1" and 'H'.
        std::size_t j = i + 2;
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) ||
                                    bytes[j] == ';' || bytes[j] == '?'))
          ++j;
        ASSERT_LT(j, bytes.size());
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      // Both branches move i forward: decode_utf8 by the length of the sequence, the 8-bit branch
      // by one byte.
      const char32_t glyph = utf8 ? decode_utf8(bytes, i) : static_cast<unsigned char>(bytes[i++]);
      // Line feeds and carriage returns fail here, so the renderer has to place text with cursor
      // sequences alone.
      ASSERT_GE(glyph, 32u) << "control byte sent as text";
      // The model does not wrap. After a glyph in column 80 the column is 81, and another glyph
      // without a new position fails.
      ASSERT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80)
          << "glyph outside the screen at " << row << "," << column;
      if (cursor_visible) ++glyphs_while_visible;
      cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)] = glyph;
      ++column;
    }
  }

  void control(const std::string& params, char final_byte) {
    if (final_byte == 'H') {
      row = 1;
      column = 1;
      // Without parameters the sequence means the home position, 1,1; with a row alone, the column
      // is 1.
      if (!params.empty()) {
        const auto semi = params.find(';');
        row = std::atoi(params.substr(0, semi).c_str());
        column = semi == std::string::npos ? 1 : std::atoi(params.substr(semi + 1).c_str());
      }
    } else if (final_byte == 'J') {
      // The clear fills the cells with blanks and leaves row and column where they were.
      EXPECT_EQ(params, "2") << "only a clear of the whole screen is expected";
      std::fill(cells.begin(), cells.end(), U' ');
    } else if (final_byte == 'm') {
      // Attributes are only recorded, not applied to cells, so the tests can check the first and
      // last setting but not the colour of a cell.
      sgr.push_back(params);
    } else if ((final_byte == 'l' || final_byte == 'h') && params == "?25") {
      cursor_visible = final_byte == 'h';
      // Each sequence is recorded even if it changes nothing, so a needless second hide would
      // break the comparison with {false, true}.
      visibility.push_back(cursor_visible);
    } else {
      ADD_FAILURE() << "unexpected sequence ESC [" << params << final_byte;
    }
  }

  char32_t at(int r, int c) const { return cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)]; }

  bool utf8;
  std::vector<char32_t> cells;  // what the terminal showed before: '?'
  int row = 1, column = 1;
  bool cursor_visible = true;
  int glyphs_while_visible = 0;
  std::vector<std::string> sgr;
  std::vector<bool> visibility;
};

// The code point a cell of the grid should show.
char32_t expected_glyph(std::uint8_t byte, bool utf8) {
  // In 8-bit mode the byte itself is expected; in UTF-8 mode that holds only below 128, and the
  // rest need an entry in kKnownGlyphs. A test may therefore put only listed bytes from the upper
  // half into its grid.
  if (!utf8 || byte < 128) return byte;
  for (const auto& g : kKnownGlyphs) {
    if (g.byte == byte) return g.code_point;
  }
  ADD_FAILURE() << "no known glyph for byte " << int(byte);
  return 0;
}

void expect_screen_equals(const ScreenModel& screen, const ConsoleGrid& grid, bool utf8) {
  int mismatches = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The count goes up only for cells that differ, because it stands after the comparison. The
      // first five are described and the rest only counted, so a wholly wrong screen does not give
      // 2000 messages.
      if (screen.at(r, c) != expected_glyph(grid.at(r, c), utf8) && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << r << "," << c << " shows U+" << std::hex
                      << unsigned(screen.at(r, c)) << ", grid holds byte " << std::dec
                      << int(grid.at(r, c));
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

void put(ConsoleGrid& grid, int row, int column, const std::string& text) {
  // The text is not wrapped, so the caller must keep it inside the row: ten characters from column
  // 71 end exactly in column 80.
  for (std::size_t i = 0; i < text.size(); ++i)
    grid.at(row, column + int(i)) = static_cast<std::uint8_t>(text[i]);
}

TEST(TerminalRenderer, DrawsTheGridAndShowsTheCursorOnlyAtTheEnd) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "8-bit");
    RecordingOutput file;
    TerminalRenderer terminal(file, utf8);
    ScreenModel screen(utf8);

    ConsoleGrid grid(80, 25);
    put(grid, 10, 10, "Files area sorting program");
    put(grid, 1, 71, "last cells");  // up to column 80
    put(grid, 25, 1, "bottom row");
    // The glyphs go into every second column, 1, 3, 5 and so on, so the blanks between them show a
    // glyph that took up the wrong width.
    for (std::size_t i = 0; i < kKnownGlyphs.size(); ++i)
      grid.at(20, 1 + int(i) * 2) = kKnownGlyphs[i].byte;
    terminal.show(grid, false);
    const std::string first = file.take();
    screen.feed(first);
    expect_screen_equals(screen, grid, utf8);
    EXPECT_EQ(screen.visibility, std::vector<bool>{false}) << "hidden at first use";
    EXPECT_EQ(screen.glyphs_while_visible, 0) << "the cursor is hidden before anything is drawn";
    ASSERT_FALSE(screen.sgr.empty());
    EXPECT_EQ(screen.sgr.front(), "0;37;40") << "light grey on black";

    // Later updates send the changes only, blanks included.
    put(grid, 10, 10, "Sorting c:\\bbs\\files.bbs  ");
    // Ten blanks replace "last cells". They must be sent like other text, or the old letters would
    // stay on the model's screen.
    put(grid, 1, 71, "          ");
    grid.at(20, 1) = 0xDB;
    terminal.show(grid, false);
    const std::string second = file.take();
    // A full redraw could still give the right screen, so the size is compared too.
    EXPECT_LT(second.size(), first.size());
    screen.feed(second);
    expect_screen_equals(screen, grid, utf8);
    EXPECT_FALSE(screen.cursor_visible);

    // Nothing changed: nothing but (at most) positioning is sent.
    terminal.show(grid, false);
    // The set holds just the characters of a positioning sequence; a letter, a blank or an 'm' in
    // the output would fail.
    EXPECT_EQ(file.take().find_first_not_of("\x1b[0123456789;H"), std::string::npos);

    // The end: the cursor is shown where the grid has it.
    grid.blank_row(25);
    grid.cursor_row = 16;
    grid.cursor_column = 1;
    terminal.show(grid, true);
    screen.feed(file.take());
    expect_screen_equals(screen, grid, utf8);
    // Over four calls of show the cursor is hidden once and shown once, the latter only by the
    // call that passes true.
    EXPECT_EQ(screen.visibility, (std::vector<bool>{false, true}));
    EXPECT_EQ(screen.row, 16);
    EXPECT_EQ(screen.column, 1);
    // The last attribute sequence is a reset, so the colours do not carry over to what the
    // terminal shows next.
    EXPECT_EQ(screen.sgr.back(), "0");
  }
}

TEST(TerminalRenderer, CursorAtThePendingWrapIsShownInTheLastColumn) {
  RecordingOutput file;
  TerminalRenderer terminal(file, true);
  ScreenModel screen(true);
  ConsoleGrid grid(80, 25);
  grid.cursor_row = 15;
  // Column 81 is how the grid marks a full row whose wrap is still to come. A terminal has no such
  // column, so the renderer must place the cursor in column 80 of the same row.
  grid.cursor_column = 81;
  terminal.show(grid, true);
  screen.feed(file.take());
  EXPECT_EQ(screen.row, 15);
  EXPECT_EQ(screen.column, 80);
  EXPECT_TRUE(screen.cursor_visible);
}

}  // namespace
}  // namespace kestrune
