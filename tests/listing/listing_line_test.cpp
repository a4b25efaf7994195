// The line classifier, without files: which kind each line is.
#include "listing/listing_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

using namespace std::string_literals;

// The order of the two tests matters: a line of 13 spaces also starts with a space, so it would
// pass for a header if the first character were looked at first.
TEST(ListingLine, ClassifiesByTheFirst13CharactersThenTheFirst) {
  struct Row {
    std::string line;
    LineKind kind;
  };
  const std::string s13(13, ' ');
  // The edge lies between 12 and 13 spaces. A TAB as the 13th character leaves a pass-through
  // line, while a TAB in front makes an entry, even with 13 spaces behind it. The s suffix keeps
  // the NUL in the last row.
  const std::vector<Row> rows = {
      {s13, LineKind::Continuation},
      {s13 + "more text", LineKind::Continuation},
      {std::string(40, ' '), LineKind::Continuation},
      {std::string(12, ' '), LineKind::PassThrough},
      {std::string(12, ' ') + "x", LineKind::PassThrough},
      {" header", LineKind::PassThrough},
      {" ", LineKind::PassThrough},
      {"", LineKind::Entry},
      {"ZIP.EXE  Archiver", LineKind::Entry},
      {"\tTabbed", LineKind::Entry},
      {"\t" + s13, LineKind::Entry},
      {std::string(12, ' ') + "\t", LineKind::PassThrough},  // a TAB is not a space
      {"\0 x"s, LineKind::Entry},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("[" + row.line + "]");
    EXPECT_EQ(classify_line(row.line), row.kind);
  }
}

}  // namespace
}  // namespace kestrune
