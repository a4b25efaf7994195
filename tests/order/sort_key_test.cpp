// The sort key of an entry line and the comparison of keys.
#include "order/sort_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;

TEST(SortKey, IsTheLeadingRunWithoutSpaceOrTab) {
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

TEST(SortKey, GreaterComparesUnsignedBytesShorterFirst) {
  struct Row {
    std::string a, b;
    bool greater;
  };
  const std::vector<Row> rows = {
      {"B", "A", true},
      {"A", "B", false},
      {"A", "A", false},
      {"", "", false},
      {"A", "", true},
      {"", "A", false},
      {"ABC.ZIP", "ABC", true},
      {"ABC", "ABC.ZIP", false},
      {"ABCD", "ABC.ZIP", true},
      {"ABC.ZIP", "ABCD", false},
      {"a", "Z", true},  // no case folding
      {"ARC.EXE", "arc.exe", false},
      {"\x80", "z", true},  // bytes from 128 up sort after ASCII
      {"z", "\x80", false},
      {"\xFF", "\xFE", true},
      {"A\xE9", "A~", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(printable(r.a) + " vs " + printable(r.b));
    EXPECT_EQ(key_greater(r.a, r.b), r.greater);
  }
}

}  // namespace
}  // namespace kestrune
