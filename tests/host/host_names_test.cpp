// Names on the host: a FullPath resolved component by component without regard to
// case, the letter case a new name takes, the host path the operator is shown, and the
// clean-up of temporary files left by a run that was cut off (which a check leaves).
#include "host/host_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_platform.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/read_through_platform.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::TempFolder;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;
using test::read_through;

// The text read back tells which host file a name led to. A failure reads as "kind" and a number:
// 2 where the last name is not found, 3 where the way to it cannot be followed, 5 where the name
// is a folder. Some names differ in letter case alone, so the tests need a host file system that
// keeps cases apart.
TEST(HostNames, NamesResolveWithoutRegardToCase) {
  TempFolder board;
  board.write("Bbs/Files.Bbs", "mixed");
  board.write("twins/files.bbs", "lower");
  board.write("twins/Files.bbs", "mixed");
  board.write("twins/FILES.BBS", "upper");
  board.write("dirs/area/x.txt", "in the folder");
  // A component with more path after it has to be a folder, so AREA\X.TXT goes into the folder
  // area, while AREA at the end gives the file of that name.
  board.write("dirs/AREA", "a file");
  board.write("dirs/area2/x.txt", "lower folder");
  board.write("dirs/AREA2/x.txt", "upper folder");
  board.write("longfilename.txt", "long");
  // No dot is supplied for a long name: ABCDEFGH.IJ must not find this file. High bytes are
  // compared as they stand, so \xe9 matches itself and not \xc9.
  board.write("abcdefghij", "nine and more");
  board.write("\xe9t\xe9.txt", "high bytes");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root, posix_system_calls());

  struct Row {
    std::string full_name;
    std::string expected;
  };
  // Among several spellings the all-capitals one is taken, as TWINS and AREA2 show. Empty, . and
  // .. components give kind 3 even where the host would follow them: the row through .. would
  // otherwise reach a file that exists.
  const std::vector<Row> rows = {
      {"C:\\BBS\\FILES.BBS", "mixed"},
      {"C:/BBS/FILES.BBS", "mixed"},
      {"C:\\TWINS\\FILES.BBS", "upper"},
      {"C:\\DIRS\\AREA\\X.TXT", "in the folder"},
      {"C:\\DIRS\\AREA", "a file"},
      {"C:\\DIRS\\AREA2\\X.TXT", "upper folder"},
      {"C:\\LONGFILENAME.TXT", "long"},
      {"C:\\ABCDEFGH.IJ", "kind 2"},
      {"C:\\\xe9T\xe9.TXT", "high bytes"},
      {"C:\\\xc9T\xc9.TXT", "kind 2"},
      {"C:\\BBS\\NOPE.BBS", "kind 2"},
      {"C:\\NOPE\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\FILES.BBS\\X", "kind 3"},
      {"C:\\BBS\\\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\.\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\..\\BBS\\FILES.BBS", "kind 3"},
      {"C:\\..\\" + fs::path(root).filename().string() + "\\BBS\\FILES.BBS", "kind 3"},
      {"Q:\\BBS\\FILES.BBS", "kind 3"},
      {"C:\\BBS", "kind 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(test::printable(row.full_name));
    EXPECT_EQ(read_through(p, row.full_name), row.expected);
  }
}

// The case seen at a path outlives the file and is used by a later create. GONE.TXT is never
// opened, so its delete alone has to teach the case.
TEST(HostNames, NewNamesTakeTheCaseLastSeenAtTheirPath) {
  TempFolder board;
  board.write("OPENED.TXT", "x");
  board.write("GONE.TXT", "x");
  board.write("Mixed.Txt", "x");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root, posix_system_calls());

  const auto opened = p.open_file("C:\\OPENED.TXT", OpenAccess::ReadOnly);
  ASSERT_TRUE(opened.ok());
  p.close(opened.value);
  EXPECT_TRUE(p.delete_file("C:\\OPENED.TXT").ok());
  EXPECT_TRUE(p.delete_file("C:\\GONE.TXT").ok());
  // The new name is styled after Mixed.Txt, place by place: O stays upper, THER turns lower, T
  // stays upper, XT turns lower, which gives Other.Txt.
  EXPECT_TRUE(p.rename_file("C:\\MIXED.TXT", "C:\\OTHER.TXT").ok());
  for (const char* name : {"C:\\OPENED.TXT", "C:\\GONE.TXT", "C:\\MIXED.TXT", "C:\\NEW.TXT"}) {
    const auto created = p.create_file(name);
    ASSERT_TRUE(created.ok()) << name;
    p.close(created.value);
  }
  // NEW.TXT had no earlier case at its path and comes out in lower case.
  EXPECT_EQ(board.list(), (Names{"GONE.TXT", "Mixed.Txt", "OPENED.TXT", "Other.Txt", "new.txt"}));
}

TEST(StyledLike, TakesTheModelsCasePositionByPosition) {
  struct Row {
    std::string component;
    std::string model;
    std::string expected;
  };
  // A letter takes the case found at its place in the model, and past the model's end the case of
  // the model's last letter goes on: Ab turns NEWFILES.BAK into Newfiles.bak, while AB leaves .TXT
  // upper. A model without letters gives lower case; digits and high bytes pass unchanged.
  const std::vector<Row> rows = {
      {"FILES.BAK", "FILES.BBS", "FILES.BAK"}, {"FILES.BAK", "files.bbs", "files.bak"},
      {"FILES.BAK", "Files.bbs", "Files.bak"}, {"FILES.BAK", "fILES.bbs", "fILES.bak"},
      {"NEWFILES.BAK", "Ab", "Newfiles.bak"},  {"A1B.TXT", "x", "a1b.txt"},
      {"FILES.BAK", "1234", "files.bak"},      {"FILES.BAK", "", "files.bak"},
      {"\xe9T.TXT", "AB", "\xe9T.TXT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.component + " like " + row.model);
    EXPECT_EQ(styled_like(row.component, row.model), row.expected);
  }
}

TEST(HostNames, LinksAreKnownAlsoWhereTheFolderGivesNoTypes) {
  // Some file systems give no entry types when a folder is read. The second round plays such a
  // one, where a link has to be recognised by a further look at the entry.
  for (const bool types_unknown : {false, true}) {
    SCOPED_TRACE(types_unknown ? "no types from the folder" : "types from the folder");
    test::ScriptedBoard s;
    test::g_script.folder_types_unknown = types_unknown;
    s.board.write("outside.txt", "not a listing");
    s.board.make_folder("area");
    // The target is relative to the link's own folder, so it leads to outside.txt in the drive's
    // root.
    fs::create_symlink("../outside.txt", s.board.path() / "area/files.bbs");
    fs::create_symlink("nowhere", s.board.path() / "area/files.bak");
    EXPECT_EQ(read_through(s.host, "C:\\AREA\\FILES.BBS"), "not a listing");
    EXPECT_EQ(read_through(s.host, "C:\\AREA\\FILES.BAK"), "kind 2") << "a dangling link";
    // A new file under the link's name replaces the link, never writes through it.
    ASSERT_TRUE(s.write_file("C:\\AREA\\FILES.BBS", "new listing").ok());
    EXPECT_FALSE(fs::is_symlink(s.board.path() / "area/files.bbs"));
    EXPECT_EQ(s.board.read("area/files.bbs"), "new listing");
    EXPECT_EQ(s.board.read("outside.txt"), "not a listing");
  }
}

TEST(HostNames, AnEntryThatCannotBeLookedAtFailsTheLookUpsThatMeetIt) {
  struct Row {
    int error_number;
    PlatformStatus status;
  };
  const std::vector<Row> rows = {
      {EIO, PlatformStatus::critical(DeviceFault::GeneralFailure)},
      {EACCES, PlatformStatus::failed(FailureKind::AccessDenied)},
      {ELOOP, PlatformStatus::failed(FailureKind::AccessDenied)},
  };
  for (const Row& row : rows) {
    for (const bool types_unknown : {false, true}) {
      SCOPED_TRACE(std::to_string(row.error_number) + (types_unknown ? ", no types" : ""));
      test::ScriptedBoard s;
      test::g_script.folder_types_unknown = types_unknown;
      test::g_script.stat_fails_for = "/files.bak";
      test::g_script.stat_errno = row.error_number;
      s.board.write("area/files.bbs", "listing");
      // A link's type does not tell what it leads to, so this entry needs a stat even in the round
      // where the folder gives types.
      fs::create_symlink("files.bbs", s.board.path() / "area/files.bak");
      DirectorySearch search;
      const auto found = s.host.find_first("C:\\AREA\\FILES.BAK", search);
      // Told as not found, the name would look free to a caller about to create a file there.
      EXPECT_EQ(found.status.kind, row.status.kind) << "never taken for no file";
      EXPECT_EQ(found.status.fault, row.status.fault);
      EXPECT_EQ(s.host.open_file("C:\\AREA\\FILES.BAK", OpenAccess::ReadOnly).status.kind,
                row.status.kind);
      // Another name in the same folder is found as ever.
      EXPECT_EQ(read_through(s.host, "C:\\AREA\\FILES.BBS"), "listing");
    }
  }
}

TEST(HostNames, ATemporaryFileLeftByAnEndedRunGoesWhenTheLeftoversAreRemoved) {
  test::ScriptedBoard s;
  s.board.write("area/.kestrune-99999-1.tmp", "half a listing");
  s.board.write("area/files.bbs", "listing");
  // A user's files of a like form are not the program's, and stay.
  const Names users = {".kestrune-1-2.tmp.txt", ".kestrune-12.tmp", ".kestrune-notes.tmp",
                       ".kestrune-x-1.tmp"};
  for (const std::string& name : users)
    s.board.write("area/" + name, "a user's file");
  HostPlatform next({{'C', s.board.path().string()}}, s.board.path().string(), s.calls);
  DirectorySearch search;
  // Six entries stand in the folder: four user files, the listing and the leftover. Removal has to
  // be asked for, with a file name whose folder is then cleared.
  EXPECT_TRUE(next.find_first("C:\\AREA\\*.*", search).ok());
  EXPECT_EQ(s.board.list("area").size(), users.size() + 2) << "a search removes nothing";
  next.remove_leftovers("C:\\AREA\\FILES.BBS");
  Names left = users;
  left.push_back("files.bbs");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(s.board.list("area"), left);
  for (const std::string& name : users)
    fs::remove(s.board.path() / "area" / name);

  // One still held by a run that is writing it stays.
  test::g_script.unnamed_errno = EOPNOTSUPP;
  // With unnamed files refused, the new file is written under a temporary name, which makes two
  // entries with files.bbs. The user files were removed above so that this count holds.
  const auto writing = s.host.create_file("C:\\AREA\\FILES.BAK");
  ASSERT_TRUE(writing.ok());
  HostPlatform other({{'C', s.board.path().string()}}, s.board.path().string(), s.calls);
  other.remove_leftovers("C:\\AREA\\FILES.BBS");
  EXPECT_EQ(s.board.list("area").size(), 2u);
  s.host.discard(writing.value);
}

TEST(HostNames, TheHostPathSpellsWhatExistsAsTheHostDoesAndTheRestInLowerCase) {
  TempFolder board;
  board.write("Bbs/Utils/FILES.BBS", "");
  board.write("Bbs/a-file", "");
  TempFolder other;
  const std::string root = board.path().string();
  HostNames names(posix_system_calls(), {{'C', root}, {'D', other.path().string()}});
  struct Row {
    std::string full_name;
    std::string host_path;
  };
  // The host's spelling is followed while components are found; from the first missing one on,
  // letters are lowered. FILES.BAK is not styled after the FILES.BBS beside it, and below a-file,
  // which is no folder, the path is still spelled out. A closing backslash is dropped; an unknown
  // drive or an empty name gives an empty path.
  const std::vector<Row> rows = {
      {"C:\\", root},
      {"C:\\BBS\\UTILS\\FILES.BBS", root + "/Bbs/Utils/FILES.BBS"},
      {"C:/BBS/UTILS/FILES.BAK", root + "/Bbs/Utils/files.bak"},
      {"C:\\BBS\\GONE\\FILES.BBS", root + "/Bbs/gone/files.bbs"},
      {"C:\\BBS\\A-FILE\\FILES.BBS", root + "/Bbs/a-file/files.bbs"},
      {"C:\\BBS\\UTILS\\", root + "/Bbs/Utils"},
      {"D:\\CD\\FILES.BBS", other.path().string() + "/cd/files.bbs"},
      {"Q:\\FILES.BBS", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.full_name);
    EXPECT_EQ(names.host_path(row.full_name), row.host_path);
  }
}

}  // namespace
}  // namespace kestrune
