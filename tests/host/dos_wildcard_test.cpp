/*
 * Checks DOS 8.3 file names with two tables: which names a wildcard pattern matches, and which
 * strings are valid short names at all. Matching works by position, as if name and extension were
 * padded with blanks to eight and three characters. The two functions treat long extensions
 * differently: matching drops what lies beyond the third character, while the short-name check
 * refuses such a name. The tests share no state, and a new case is one more row.
 */
#include "host/dos_wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;

TEST(DosWildcard, MatchesPatternTable) {
  struct Row {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const std::vector<Row> rows = {
      // Plain names: every position must hold the same character.
      {"FILES.BAK", "FILES.BAK", true},
      {"FILES.BAK", "FILES.BBS", false},
      {"FILES.BAK", "FILE.BAK", false},
      {"FILES", "FILES", true},
      {"FILES", "FILES.BAK", false},
      {"FILES.BAK", "FILES", false},
      // '*' turns its own and every later position of its field into '?'.
      {"*.BAK", "FILES.BAK", true},
      {"*.BAK", "A.BAK", true},
      {"*.BAK", "ABCDEFGH.BAK", true},
      {"*.BAK", "A.BA", false},
      {"*.BAK", "A", false},
      {"F*S.BAK", "FOO.BAK", true},
      {"F*S.BAK", "GOO.BAK", false},
      {"*FILES.BAK", "OTHER.BAK", true},
      {"*FILES.BAK", "FILES.BAK", true},
      {"*FILES.BAK", "FILES.BBS", false},
      {"FILES.B*", "FILES.BBS", true},
      {"FILES.B*", "FILES.B", true},
      {"FILES.*", "FILES", true},
      {"FILES.*", "FILESX.BAK", false},
      // '*' alone fills the name field only: names with an extension do not match.
      {"*", "FILES", true},
      {"*", "FILES.BAK", false},
      {"*.*", "FILES.BAK", true},
      {"*.*", "FILES", true},
      {"*.*", "A.B", true},
      // '?' matches any character in its position, a blank included.
      {"FILE?.BAK", "FILES.BAK", true},
      {"FILE?.BAK", "FILE.BAK", true},
      {"FILE?.BAK", "FILESX.BAK", false},
      {"?ILES.BAK", "MILES.BAK", true},
      {"?ILES.BAK", "ILES.BAK", false},
      {"FILES.B??", "FILES.B", true},
      {"FILES.???", "FILES", true},
      {"????????.???", "A", true},
      {"????????.???", "ABCDEFGH.XYZ", true},
      {"????????", "ABCDEFGH.XYZ", false},
      // Characters beyond the third of the extension are dropped.
      {"FILES.BAKX", "FILES.BAK", true},
      {"FILES.BAKUP", "FILES.BAK", true},
      {"FILES.BAKUP", "FILES.BAX", false},
      // Bytes from 128 on are ordinary characters.
      {"\xe9T\xe9.TXT", "\xe9T\xe9.TXT", true},
      {"\xe9T\xe9.TXT", "\xc9T\xe9.TXT", false},
  };
  for (const auto& row : rows) {
    // Some names hold bytes from 128 on, so they go through printable before they reach the test
    // log.
    SCOPED_TRACE("pattern '" + printable(row.pattern) + "' name '" + printable(row.name) + "'");
    EXPECT_EQ(matches_pattern(row.pattern, row.name), row.matches);
  }
}

TEST(DosWildcard, ShortNameTable) {
  struct Row {
    std::string name;
    bool is_short;
  };
  // The limits are tested from both sides: ABCDEFGH.XYZ fills eight and three exactly, while
  // ABCDEFGHI and A.TXTX are one too long. A blank inside the name is allowed, but an empty base
  // name, a trailing dot, a second dot, wildcards and control characters are not.
  const std::vector<Row> rows = {
      {"FILES.BAK", true},
      {"FILES", true},
      {"A", true},
      {"A.B", true},
      {"ABCDEFGH.XYZ", true},
      {"MY FILE.TXT", true},
      {"\xe9T\xe9.TXT", true},
      {"~FILE$.#_!", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TXT", false},
      {"A.TXTX", false},
      {"FILES.BAKUP", false},
      {".PROFILE", false},
      {".BAK", false},
      {"FILES.", false},
      {"A.B.C", false},
      {"", false},
      {"A+B", false},
      {"A\"B", false},
      {"A,B", false},
      {"A:B", false},
      {"A;B", false},
      {"A<B", false},
      {"A=B", false},
      {"A>B", false},
      {"A[B", false},
      {"A]B", false},
      {"A|B", false},
      {"A\\B", false},
      {"A*", false},
      {"A?.TXT", false},
      {"A\tB", false},
      {"A\x01", false},
      {"A.\x1f", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("name '" + printable(row.name) + "'");
    EXPECT_EQ(is_short_name(row.name), row.is_short);
  }
}

}  // namespace
}  // namespace kestrune
