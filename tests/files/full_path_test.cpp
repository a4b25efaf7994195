// The name rule: every name as the FullPath it becomes, or the RunError that refuses it,
// and the current directory a host's working directory gives.
#include "files/full_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/run_error.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::TempFolder;

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

struct NameCase {
  std::string name;
  std::string full;  // expected FullPath text; empty when an error is expected
  int error = 0;     // expected RunError code
  std::size_t last_start = kAny;
  bool has_wildcard = false;
  bool with_drive_a = false;  // drive A is mapped as well as C
};

// n copies of a directory component of eight characters and its separator.
std::string folders(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "AAAAAAAA\\";
  return s;
}

// Drive C is the board, the working directory its folder BBS, so the current drive
// is C and its current directory BBS.
TEST(FullPathRule, NameTable) {
  TempFolder board;
  board.make_folder("bbs");
  board.make_folder("a");
  const std::string root = board.path().string();
  const auto only_c = test::host_platform({{'C', root}}, root + "/bbs");
  const auto with_a = test::host_platform({{'C', root}, {'A', root + "/a"}}, root + "/bbs");

  const std::vector<NameCase> cases = {
      // Joined area prefixes and the program's own names.
      {"c:\\bbs\\games\\files.bak", "C:\\BBS\\GAMES\\FILES.BAK", 0, 13},
      {"c:/bbs/games/files.bak", "C:/BBS/GAMES/FILES.BAK", 0, 13},
      {"c:/bbs\\games/files.bak", "C:/BBS\\GAMES/FILES.BAK", 0, 13},
      {"c:\\opus\\kestrune.ctl", "C:\\OPUS\\KESTRUNE.CTL", 0, 8},
      {"c:\\bbs\\gamesfiles.bak", "", 64},
      {"c:\\bbs\\newfiles.bak", "C:\\BBS\\NEWFILES.BAK", 0, 7},
      {"c:\\bbs\\", "C:\\BBS\\", 0, 7},
      // Name parts of more than eight characters.
      {"ABCDEFGHIJ", "C:\\BBS\\ABCDEFGH.IJ", 0, 7},
      {"c:\\abcdefghijklmno", "C:\\ABCDEFGH.IJKLMNO", 0, 3},
      {"ABCDEFGHI.TXT", "", 64},
      {"c:\\a.b.c", "", 64},
      // Names without a drive or without a leading separator.
      {"", "C:\\BBS\\", 0, 7},
      {"files.bak", "C:\\BBS\\FILES.BAK", 0, 7},
      {"c:", "C:\\BBS\\", 0, 7},
      {"c:files.bak", "C:\\BBS\\FILES.BAK", 0, 7},
      {"bbs\\", "C:\\BBS\\BBS\\", 0, 11},
      {"bbs\\files.bak", "C:\\BBS\\BBS\\FILES.BAK", 0, 11},
      {"\\files.bak", "C:\\FILES.BAK", 0, 3},
      {"/bbs/x", "C:/BBS/X", 0, 7},
      {"a:", "A:\\", 0, 3, false, true},
      {"a:files.bak", "A:\\FILES.BAK", 0, 3, false, true},
      {"a:", "", 68},
      {"q:bbs\\", "", 68},
      {"q:", "", 68},
      {"q:\\bbs\\", "Q:\\BBS\\", 0, 7},
      {"q:\\bbs\\files.bak", "Q:\\BBS\\FILES.BAK", 0, 7},
      // '.' and '..'.
      {"c:\\bbs\\..\\games\\files.bak", "C:\\GAMES\\FILES.BAK", 0, 9},
      {"c:\\bbs\\.\\files.bak", "C:\\BBS\\FILES.BAK", 0, 7},
      {"c:\\bbs\\\\..\\x", "C:\\X", 0, 3},
      {"C:\\DIR\\..", "C:\\", 0, 3},
      {"C:\\A\\B\\..", "C:\\A", 0, 3},
      {"C:\\A\\.", "C:\\A", 0, 3},
      {"C:\\A\\B\\.\\", "C:\\A\\B\\", 0, 7},
      {"C:\\.", "C:\\", 0, 3},
      {"..\\files.bak", "C:\\FILES.BAK", 0, 3},
      {"..", "C:\\", 0, 3},
      {".", "C:\\BBS", 0, 3},
      {"c:\\..\\", "", 64},
      {"c:\\..", "", 64},
      {"c:\\\\..\\", "", 64},
      {"..\\..\\", "", 64},
      {"c:\\bbs\\...\\", "", 64},
      {"c:\\..X", "", 64},
      {"c:\\bbs\\..x\\", "", 64},
      {"c:\\.x", "C:\\.X", 0, 3},
      {"c:\\.profile", "C:\\.PROFILE", 0, 3},
      {"c:\\.x.y", "", 64},
      // Empty components stay.
      {"c:\\bbs\\\\x", "C:\\BBS\\\\X", 0, 8},
      // The eleven bad characters, control characters, and a colon not second.
      {"c:\\bbs\"\\", "", 64},
      {"c:\\bbs+\\", "", 64},
      {"c:\\bbs,\\", "", 64},
      {"c:\\x:\\", "", 64},
      {"c:\\a;b\\", "", 64},
      {"c:\\bbs<\\", "", 64},
      {"c:\\bbs=\\", "", 64},
      {"c:\\bbs>\\", "", 64},
      {"c:\\bbs[\\", "", 64},
      {"c:\\bbs]\\", "", 64},
      {"c:\\bbs|\\", "", 64},
      {"c:\\bbs\t\\", "", 64},
      {std::string("c:\\bbs") + '\x01' + "\\", "", 64},
      {std::string("c:\\bbs") + '\x1f' + "\\", "", 64},
      {std::string("c:\\bbs") + '\0' + "\\", "", 64},
      {"LPT1:", "", 64},
      {"lpt1:", "", 64},
      {"c:\\bbs:", "", 64},
      // Ordinary characters: the space, bytes 128 to 255, '*' and '?'.
      {"c:\\my bbs\\", "C:\\MY BBS\\", 0, 10},
      {"c:\\\xe9t\xff\x80.b\x81", "C:\\\xe9T\xff\x80.B\x81", 0, 3},
      {"c:\\caf\xc3\xa9", "C:\\CAF\xc3\xa9", 0, 3},
      {"c:\\bbs\\*files.bak", "C:\\BBS\\*FILES.BAK", 0, 7, true},
      {"c:\\bbs\\*.*", "C:\\BBS\\*.*", 0, 7, true},
      {"c:\\bbs\\file?.bak", "C:\\BBS\\FILE?.BAK", 0, 7, true},
      {"c:\\b*s\\files.bak", "C:\\B*S\\FILES.BAK", 0, 7, false},
      {"c:\\b?s\\", "C:\\B?S\\", 0, 7, false},
      {"c:\\bbs\\*\\..", "C:\\BBS", 0, 3, false},
      {"c:\\b*\\.", "C:\\B*", 0, 3, true},
      // The limit of 129 characters, counting the inserted dot.
      {"c:\\" + folders(14), "C:\\" + folders(14), 0, 129},
      {"c:\\" + folders(14) + "B", "", 64},
      {"c:\\" + folders(12) + "ABCDEFGHIJKLMNOPQ", "C:\\" + folders(12) + "ABCDEFGH.IJKLMNOPQ", 0,
       111},
      {"c:\\" + folders(12) + "ABCDEFGHIJKLMNOPQR", "", 64},
      {"c:\\" + folders(13) + "ABCDEFGHI", "", 64},
      {"c:\\" + folders(13) + "ABCDEFGH", "C:\\" + folders(13) + "ABCDEFGH", 0, 120},
      {"c:\\" + folders(13) + "..", "C:\\" + folders(11) + "AAAAAAAA", 0, 102},
      {"c:\\" + folders(14) + "..", "", 64},
      {"c:\\" + folders(200), "", 64},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE("name '" + printable(c.name) + "'" + (c.with_drive_a ? " with drive A" : ""));
    Platform& platform = c.with_drive_a ? *with_a : *only_c;
    try {
      const FullPath p = make_full_path(platform, c.name);
      EXPECT_EQ(c.error, 0) << "got '" << printable(p.text) << "'";
      EXPECT_EQ(printable(p.text), printable(c.full));
      if (c.last_start != kAny) {
        EXPECT_EQ(p.last_start, c.last_start);
      }
      EXPECT_EQ(p.has_wildcard, c.has_wildcard);
      EXPECT_EQ(p.directory(), std::string_view(p.text).substr(0, p.last_start));
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, c.error);
    }
  }
}

// A working directory outside every drive folder leaves C at its root.
TEST(FullPathRule, CurrentDirectoryFromTheWorkingDirectory) {
  TempFolder board;
  TempFolder elsewhere;
  board.make_folder("bbs/games");
  const std::string root = board.path().string();
  struct Row {
    std::string working_directory;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {root, "C:\\FILES.BAK"},
      {root + "/bbs/games", "C:\\BBS\\GAMES\\FILES.BAK"},
      {elsewhere.path().string(), "C:\\FILES.BAK"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.working_directory);
    const auto platform = test::host_platform({{'C', root}}, row.working_directory);
    EXPECT_EQ(make_full_path(*platform, "files.bak").text, row.expected);
  }
}

}  // namespace
}  // namespace kestrune
