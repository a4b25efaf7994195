// The console grid (fit rule, wrap, scroll, cursor bounds, redirected stream) and
// the terminal renderer that draws it with ECMA-48 sequences.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/terminal_output.h"
#include "errors/run_error.h"
#include "runtime/write_text.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::RecordingOutput;

std::string repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

struct Cursor {
  int row, column;
  bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "(" << c.row << "," << c.column << ")";
}

Cursor cursor_of(const Console& con) {
  return {con.grid().cursor_row, con.grid().cursor_column};
}

// An 80 x 25 console on the screen, every row filled with a mark.
class ScreenConsole {
 public:
  explicit ScreenConsole(char mark = ' ') : con(out, false) {
    con.clear_screen();
    if (mark == ' ') return;
    for (int row = 1; row <= 25; ++row) {
      con.move_cursor(row, 1);
      con.write_text(repeat(mark, 80), false);
    }
  }
  std::string row(int r) const {
    const ConsoleGrid& grid = con.grid();
    const auto begin = grid.cells.begin() + (r - 1) * grid.width;
    return std::string(begin, begin + grid.width);
  }

  RecordingOutput out;
  Console con;
};

// The progress line of one area, as the run writes it.
void progress_line(Console& con, const std::string& path) {
  con.move_cursor(15, 10);
  con.write_text("Sorting ", false);
  con.write_text(path, false);
  con.write_text(spaces(10), true);
}

TEST(Console, ProgressLineWrapsByTheFitRule) {
  struct Row {
    int length;
    std::string row15, row16;
    Cursor end;
  };
  const std::string p53 = repeat('p', 53), p54 = repeat('p', 54), p63 = repeat('p', 63),
                    p64 = repeat('p', 64);
  const std::string lead = repeat('#', 9) + "Sorting ";
  const std::vector<Row> rows = {
      // Everything on row 15; the spaces end in column 80.
      {53, lead + p53 + repeat(' ', 10), repeat('#', 80), {16, 1}},
      // The path ends in column 71: the spaces do not fit and go to row 16.
      {54, lead + p54 + repeat('#', 9), repeat(' ', 10) + repeat('#', 70), {17, 1}},
      // The path ends in column 80.
      {63, lead + p63, repeat(' ', 10) + repeat('#', 70), {17, 1}},
      // The path does not fit after "Sorting " and starts on row 16.
      {64, lead + repeat('#', 63), p64 + repeat(' ', 10) + repeat('#', 6), {17, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    ScreenConsole s('#');
    progress_line(s.con, repeat('p', r.length));
    EXPECT_EQ(s.row(15), r.row15);
    EXPECT_EQ(s.row(16), r.row16);
    EXPECT_EQ(s.row(17), repeat('#', 80));
    EXPECT_EQ(s.row(14), repeat('#', 80));
    EXPECT_EQ(cursor_of(s.con), r.end);
  }
}

TEST(Console, CompletionLineOverALongerProgressLine) {
  ScreenConsole s;
  progress_line(s.con, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  s.con.move_cursor(15, 18);
  s.con.write_text("completed", false);
  s.con.write_text(spaces(20), true);
  // What the previous path had beyond column 46 stays.
  EXPECT_EQ(s.row(15), repeat(' ', 9) + "Sorting completed" + repeat(' ', 20) + "3456789ABCD" +
                           repeat(' ', 23));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  EXPECT_EQ(s.row(16), repeat(' ', 80));
}

TEST(Console, TextEndingInTheLastColumn) {
  struct Row {
    const char* name;
    int column;
    int length;
    bool line_end;
    Cursor end;
  };
  const std::vector<Row> rows = {
      {"10 bytes from column 71, line end: one row down", 71, 10, true, {6, 1}},
      {"80 bytes from column 1, line end: one row down", 1, 80, true, {6, 1}},
      {"10 bytes from column 71: pending wrap", 71, 10, false, {5, 81}},
      {"11 bytes from column 71 do not fit: next row", 71, 11, false, {6, 12}},
      {"81 bytes from column 1 wrap by themselves", 1, 81, false, {6, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ScreenConsole s;
    s.con.move_cursor(5, r.column);
    s.con.write_text(repeat('t', r.length), r.line_end);
    EXPECT_EQ(cursor_of(s.con), r.end);
    EXPECT_EQ(s.row(7), repeat(' ', 80)) << "never two rows down";
  }
}

TEST(Console, AfterAPendingWrapAnEmptyTextStaysAndTheNextTextGoesDown) {
  ScreenConsole s;
  s.con.move_cursor(5, 71);
  s.con.write_text(repeat('t', 10), false);
  s.con.write_text("", false);
  EXPECT_EQ(cursor_of(s.con), (Cursor{5, 81}));
  s.con.write_text("z", false);
  EXPECT_EQ(cursor_of(s.con), (Cursor{6, 2}));
  EXPECT_EQ(s.row(6), "z" + repeat(' ', 79));
}

TEST(Console, EmptyTextWithLineEndPerformsOnlyTheNewline) {
  for (int column : {10, 1}) {
    SCOPED_TRACE(column);
    ScreenConsole s('#');
    const auto before = s.con.grid().cells;
    s.con.move_cursor(5, column);
    s.con.write_text("", true);
    EXPECT_EQ(cursor_of(s.con), (Cursor{6, 1}));
    EXPECT_EQ(s.con.grid().cells, before);
  }
  // At the pending wrap, too: one newline, not two.
  ScreenConsole s;
  s.con.move_cursor(5, 71);
  s.con.write_text(repeat('t', 10), false);
  s.con.write_text("", true);
  EXPECT_EQ(cursor_of(s.con), (Cursor{6, 1}));
}

TEST(Console, LineEndOnTheLastRowsScrollsRows1To24Only) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    ScreenConsole s;
    for (int r = 1; r <= 25; ++r) {
      s.con.move_cursor(r, 1);
      s.con.write_text("row " + std::to_string(r), false);
    }
    s.con.move_cursor(row, 8);
    s.con.write_text("!", true);
    const auto text = [](const std::string& t) { return t + repeat(' ', 80 - int(t.size())); };
    EXPECT_EQ(s.row(1), text("row 2"));
    EXPECT_EQ(s.row(22), text("row 23"));
    EXPECT_EQ(s.row(23), text(row == 24 ? "row 24 !" : "row 24"));
    EXPECT_EQ(s.row(24), repeat(' ', 80));
    EXPECT_EQ(s.row(25), text(row == 25 ? "row 25 !" : "row 25")) << "row 25 is never moved";
    EXPECT_EQ(cursor_of(s.con), (Cursor{24, 1}));
  }
}

TEST(Console, MoveCursorBounds) {
  struct Row {
    int row, column;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {25, 1, true},  {1, 80, true}, {25, 80, true}, {1, 1, true},   {26, 1, false},
      {1, 81, false}, {0, 1, false}, {1, 0, false},  {-1, 5, false}, {5, -32768, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.row) + "," + std::to_string(r.column));
    ScreenConsole s;
    s.con.move_cursor(7, 7);
    if (r.accepted) {
      s.con.move_cursor(r.row, r.column);
      EXPECT_EQ(cursor_of(s.con), (Cursor{r.row, r.column}));
    } else {
      try {
        s.con.move_cursor(r.row, r.column);
        ADD_FAILURE() << "accepted";
      } catch (const RunError& e) {
        EXPECT_EQ(e.code, err::kIllegalFunctionCall);
      }
      EXPECT_EQ(cursor_of(s.con), (Cursor{7, 7}));
    }
    EXPECT_EQ(s.con.grid().cells, ScreenConsole().con.grid().cells) << "nothing is written";
  }
}

TEST(Console, MoveCursorEndsAPendingWrap) {
  ScreenConsole s;
  s.con.move_cursor(3, 1);
  s.con.write_text(repeat('w', 80), false);
  s.con.move_cursor(3, 3);
  s.con.write_text("ab", false);
  EXPECT_EQ(s.row(3), "wwab" + repeat('w', 76));
  EXPECT_EQ(cursor_of(s.con), (Cursor{3, 5}));
}

TEST(Console, Spaces) {
  EXPECT_EQ(spaces(0), "");
  EXPECT_EQ(spaces(1), " ");
  EXPECT_EQ(spaces(20), repeat(' ', 20));
  EXPECT_EQ(spaces(32767).size(), 32767u);
  for (int n : {-1, -32768}) {
    SCOPED_TRACE(n);
    try {
      spaces(n);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, err::kIllegalFunctionCall);
    }
  }
}

TEST(Console, RedirectedProgressLineFitsByTheStreamColumn) {
  struct Row {
    int length;
    std::string expected;
  };
  const auto p = [](int n) { return repeat('p', n); };
  const std::string ten = repeat(' ', 10);
  const std::vector<Row> rows = {
      {62, "Sorting " + p(62) + ten + "\r\n"},
      {63, "Sorting " + p(63) + "\r\n" + ten + "\r\n"},
      {72, "Sorting " + p(72) + "\r\n" + ten + "\r\n"},
      {73, "Sorting \r\n" + p(73) + "\r\n" + ten + "\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    RecordingOutput out;
    Console con(out, true);
    con.clear_screen();
    progress_line(con, p(r.length));
    EXPECT_EQ(printable(out.bytes()), printable(r.expected));
    EXPECT_EQ(con.stream_column(), 1);
  }
}

TEST(Console, RedirectedScreenStepsWriteNothingToTheStream) {
  RecordingOutput out;
  Console con(out, true);
  con.write_text("abc", false);
  con.clear_screen();
  con.move_cursor(20, 5);
  EXPECT_EQ(out.bytes(), "abc");
  EXPECT_EQ(con.stream_column(), 4) << "the screen steps leave the stream column";
  // 77 more bytes still fit on the stream's line.
  con.write_text(repeat('y', 77), false);
  EXPECT_EQ(out.bytes(), "abc" + repeat('y', 77));
  con.write_text("", false);  // column 81: an empty text stays
  EXPECT_EQ(out.bytes(), "abc" + repeat('y', 77));
  con.write_text("z", true);
  EXPECT_EQ(printable(out.bytes()), printable("abc" + repeat('y', 77) + "\r\nz\r\n"));
  // Beyond column 81, even an empty text is preceded by a newline.
  con.write_text(repeat('q', 85), false);
  con.write_text("", false);
  EXPECT_EQ(printable(out.bytes()),
            printable("abc" + repeat('y', 77) + "\r\nz\r\n" + repeat('q', 85) + "\r\n"));
  // Nothing is placed on the screen.
  EXPECT_EQ(con.grid().cells, std::vector<std::uint8_t>(80 * 25, ' '));
  EXPECT_EQ(out.finals(), 0);
}

TEST(Console, DirectOutputActsAsATeletype) {
  ScreenConsole s;
  s.con.move_cursor(14, 1);
  s.con.direct_output("\r\nDisk full\r\n");
  EXPECT_EQ(s.row(15), "Disk full" + repeat(' ', 71));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  // On the last row a line feed moves the whole screen up.
  s.con.move_cursor(25, 1);
  s.con.direct_output("last\r\n");
  EXPECT_EQ(s.row(24), "last" + repeat(' ', 76));
  EXPECT_EQ(s.row(14), "Disk full" + repeat(' ', 71));
  EXPECT_EQ(s.row(25), repeat(' ', 80));
  EXPECT_EQ(cursor_of(s.con), (Cursor{25, 1}));

  // Redirected: the bytes go to the stream as they are.
  RecordingOutput out;
  Console con(out, true);
  con.direct_output("\r\nDisk full\r\n");
  EXPECT_EQ(out.bytes(), "\r\nDisk full\r\n");
}

TEST(Console, FinishBlanksTheLastRowAndShowsTheCursor) {
  ScreenConsole s;
  s.con.move_cursor(24, 1);
  s.con.write_text("keep", false);
  s.con.move_cursor(25, 1);
  s.con.write_text("status", false);
  s.con.move_cursor(16, 1);
  EXPECT_EQ(s.out.finals(), 0);
  s.con.finish();
  EXPECT_EQ(s.row(25), repeat(' ', 80));
  EXPECT_EQ(s.row(24), "keep" + repeat(' ', 76));
  EXPECT_EQ(cursor_of(s.con), (Cursor{16, 1}));
  EXPECT_EQ(s.out.finals(), 1);
}

// --- The terminal renderer -------------------------------------------------

// Decodes one UTF-8 sequence at `i`, moving past it.
char32_t decode_utf8(const std::string& s, std::size_t& i) {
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

// A screen of 80 x 25 cells that follows the sequences the renderer sends.
struct ScreenModel {
  explicit ScreenModel(bool utf8_mode) : utf8(utf8_mode), cells(80 * 25, U'?') {}

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
        std::size_t j = i + 2;
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) ||
                                    bytes[j] == ';' || bytes[j] == '?'))
          ++j;
        ASSERT_LT(j, bytes.size());
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      const char32_t glyph = utf8 ? decode_utf8(bytes, i) : static_cast<unsigned char>(bytes[i++]);
      ASSERT_GE(glyph, 32u) << "control byte sent as text";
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
      if (!params.empty()) {
        const auto semi = params.find(';');
        row = std::atoi(params.substr(0, semi).c_str());
        column = semi == std::string::npos ? 1 : std::atoi(params.substr(semi + 1).c_str());
      }
    } else if (final_byte == 'J') {
      EXPECT_EQ(params, "2") << "only a clear of the whole screen is expected";
      std::fill(cells.begin(), cells.end(), U' ');
    } else if (final_byte == 'm') {
      sgr.push_back(params);
    } else if ((final_byte == 'l' || final_byte == 'h') && params == "?25") {
      cursor_visible = final_byte == 'h';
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

// Code page 437 glyphs of some bytes from 128 up, as Unicode code points.
struct Glyph {
  std::uint8_t byte;
  char32_t code_point;
};
const std::vector<Glyph> kKnownGlyphs = {
    {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0xB0, 0x2591},
    {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
    {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFF, 0x00A0},
};

// The code point a cell of the grid should show.
char32_t expected_glyph(std::uint8_t byte, bool utf8) {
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
      if (screen.at(r, c) != expected_glyph(grid.at(r, c), utf8) && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << r << "," << c << " shows U+" << std::hex
                      << unsigned(screen.at(r, c)) << ", grid holds byte " << std::dec
                      << int(grid.at(r, c));
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The bytes a renderer wrote to its file.
// What the renderer sends to the terminal, kept in memory.
class RenderedFile : public OutputStream {
 public:
  void write(std::string_view bytes) override { bytes_ += bytes; }
  // The bytes written since the last call.
  std::string take() { return std::exchange(bytes_, {}); }

 private:
  std::string bytes_;
};

void put(ConsoleGrid& grid, int row, int column, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    grid.at(row, column + int(i)) = static_cast<std::uint8_t>(text[i]);
}

TEST(TerminalOutput, DrawsTheGridAndShowsTheCursorOnlyAtTheEnd) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "8-bit");
    RenderedFile file;
    TerminalOutput terminal(file, utf8);
    ScreenModel screen(utf8);

    ConsoleGrid grid(80, 25);
    put(grid, 10, 10, "Files area sorting program");
    put(grid, 1, 71, "last cells");  // up to column 80
    put(grid, 25, 1, "bottom row");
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
    put(grid, 1, 71, "          ");
    grid.at(20, 1) = 0xDB;
    terminal.show(grid, false);
    const std::string second = file.take();
    EXPECT_LT(second.size(), first.size());
    screen.feed(second);
    expect_screen_equals(screen, grid, utf8);
    EXPECT_FALSE(screen.cursor_visible);

    // Nothing changed: nothing but (at most) positioning is sent.
    terminal.show(grid, false);
    EXPECT_EQ(file.take().find_first_not_of("\x1b[0123456789;H"), std::string::npos);

    // The end: the cursor is shown where the grid has it.
    grid.blank_row(25);
    grid.cursor_row = 16;
    grid.cursor_column = 1;
    terminal.show(grid, true);
    screen.feed(file.take());
    expect_screen_equals(screen, grid, utf8);
    EXPECT_EQ(screen.visibility, (std::vector<bool>{false, true}));
    EXPECT_EQ(screen.row, 16);
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.sgr.back(), "0");
  }
}

TEST(TerminalOutput, CursorAtThePendingWrapIsShownInTheLastColumn) {
  RenderedFile file;
  TerminalOutput terminal(file, true);
  ScreenModel screen(true);
  ConsoleGrid grid(80, 25);
  grid.cursor_row = 15;
  grid.cursor_column = 81;
  terminal.show(grid, true);
  screen.feed(file.take());
  EXPECT_EQ(screen.row, 15);
  EXPECT_EQ(screen.column, 80);
  EXPECT_TRUE(screen.cursor_visible);
}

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
