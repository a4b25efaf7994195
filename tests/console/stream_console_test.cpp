// The console with standard output redirected: the fit rule by the stream column, line
// ends as CR LF, screen steps that write nothing to the stream, and the quiet stream
// that carries the report alone.
#include "console/stream_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/run_error.h"
#include "support/doubles/console_doubles.h"
#include "support/fixtures/test_support.h"
#include "support/oracles/console_steps.h"

namespace kestrune {
namespace {

using test::printable;
using test::RecordingOutput;
using test::repeat;

TEST(StreamConsole, ProgressLineFitsByTheStreamColumn) {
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
    StreamConsole con(out);
    con.clear_screen();
    test::write_progress_line(con, p(r.length));
    EXPECT_EQ(printable(out.bytes()), printable(r.expected));
    EXPECT_EQ(con.stream_column(), 1);
  }
}

TEST(StreamConsole, ScreenStepsWriteNothingToTheStream) {
  RecordingOutput out;
  StreamConsole con(out);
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
  const std::string written = "abc" + repeat('y', 77) + "\r\nz\r\n" + repeat('q', 85) + "\r\n";
  EXPECT_EQ(printable(out.bytes()), printable(written));
  con.finish();
  EXPECT_EQ(printable(out.bytes()), printable(written)) << "the end of the run adds nothing";
}

TEST(StreamConsole, DirectOutputGoesToTheStreamAsItIs) {
  RecordingOutput out;
  StreamConsole con(out);
  con.write_text("ab", false);
  con.direct_output("\r\nDisk full\r\n");
  EXPECT_EQ(out.bytes(), "ab\r\nDisk full\r\n");
}

TEST(StreamConsole, AQuietStreamCarriesTheReportAlone) {
  RecordingOutput out;
  StreamConsole con(out, StreamText::ReportOnly);
  con.clear_screen();
  test::write_progress_line(con, "c:\\bbs\\files.bbs");
  con.write_text(repeat('x', 90), true);
  EXPECT_EQ(out.bytes(), "") << "no screen text";
  EXPECT_THROW(con.move_cursor(26, 1), RunError) << "the positions are checked as always";
  con.direct_output("\r\nDisk full\r\n");
  con.finish();
  EXPECT_EQ(out.bytes(), "\r\nDisk full\r\n");
}

}  // namespace
}  // namespace kestrune
