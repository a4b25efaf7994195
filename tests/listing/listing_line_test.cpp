// The line classifier and the sort key, without files: which kind each line is and
// where its key ends.
#include "listing/listing_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

using namespace std::string_literals;

TEST(ListingLine, ClassifiesByTheFirst13CharactersThenTheFirst) {
  struct Row {
    std::string line;
    LineKind kind;
  };
  const std::string s13(13, ' ');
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

TEST(ListingLine, KeyIsTheLeadingRunWithoutSpaceOrTab) {
  struct Row {
    std::string line;
    std::string key;
  };
  const std::vector<Row> rows = {
      {"ZIP.EXE  Archiver", "ZIP.EXE"},
      {"ZIP.EXE", "ZIP.EXE"},
      {"ARJ.EXE\tPacker", "ARJ.EXE"},
      {"\tTabbed", ""},
      {"", ""},
      {"arc.exe lower", "arc.exe"},
      {"A\x80\xFF.ZIP x", "A\x80\xFF.ZIP"},
      {"a\r\nb c", "a\r\nb"},  // only space and TAB end it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(sort_key(row.line), row.key);
  }
}

}  // namespace
}  // namespace kestrune
