// Renaming a file: never over an existing name in any letter case, never an open file,
// the letter case of the board kept, and the failures of the platform's rename.
#include "files/renaming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/deletion.h"
#include "files/opening_and_closing.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::code_of;
using test::TempFolder;
using Names = std::vector<std::string>;

// Runs rename_file on a real temporary folder and checks both the error number and what is left on
// disk. The tests lay out a board, start a runtime on it and wrap the call in code_of, which
// yields the number raised, or 0 when nothing was. The cases cover names that exist, paths that do
// not, files that are open, and failures planned on the platform. Where a refusal must come early,
// the count of RenameFile calls has to stay 0.
TEST(RenameFile, ANewNameThatIsAFolderExists) {
  TempFolder board;
  board.make_folder("bbs/files.bak");
  board.write("bbs/files.bbs", "listing");
  BoardRuntime b(board);

  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileAlreadyExists);
  EXPECT_EQ(board.list("bbs"), (Names{"files.bak", "files.bbs"}));
  EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
}

TEST(RenameFile, MissingFolderOrDrive) {
  TempFolder board;
  board.make_folder("bbs");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] {
              rename_file(b.rt.channels, "c:\\bbs\\nope\\files.bbs", "c:\\bbs\\nope\\files.bak");
            }),
            err::kPathNotFound);
  // A drive the board lacks gives the same error as a missing folder, as long as both names are on
  // that drive.
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "q:\\bbs\\files.bbs", "q:\\bbs\\files.bak"); }),
      err::kPathNotFound);
  // Neither c:\files.bbs nor drive q: is there, yet the differing drives decide the error: that
  // comparison ranks above both lookups.
  EXPECT_EQ(code_of([&] { rename_file(b.rt.channels, "c:\\files.bbs", "q:\\files.bak"); }),
            err::kRenameAcrossDisks);
  // A missing folder on the new name's side only.
  board.write("bbs/files.bbs", "listing");
  EXPECT_EQ(code_of([&] {
              rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\nope\\files.bak");
            }),
            err::kPathNotFound);
  EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
}

TEST(RenameFile, AMissingListingIsFileNotFound) {
  TempFolder board;
  board.make_folder("bbs");
  BoardRuntime b(board);
  // The folder exists and only the file is missing, which sets this code apart from the
  // kPathNotFound of a missing folder.
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileNotFound);
  EXPECT_EQ(board.list("bbs"), Names{});
}

// The new names of a rotation keep the letter case the board already uses.
TEST(RenameFile, ARotationKeepsTheBoardsLetterCase) {
  struct Row {
    std::string listing;  // the host name of the listing before the run
    Names after;          // the host names after the rename and the create
  };
  // The names asked for below are all in lower case, so capitals in the result can come only from
  // the listing: for Files.bbs the new name files.bak becomes Files.bak.
  const std::vector<Row> rows = {
      {"FILES.BBS", {"FILES.BAK", "FILES.BBS"}},
      {"files.bbs", {"files.bak", "files.bbs"}},
      {"Files.bbs", {"Files.bak", "Files.bbs"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.listing);
    TempFolder board;
    board.write("bbs/" + row.listing, "listing");
    BoardRuntime b(board);

    // No backup exists yet, so the delete that opens a rotation finds nothing, and the rename must
    // still work after that error.
    EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
              err::kFileNotFound);
    EXPECT_EQ(
        code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
        0);
    // Channel 2 reads the backup while channel 3 writes a fresh listing. A new file takes its name
    // when its channel is closed, so the folder is listed only after both closes.
    EXPECT_EQ(code_of([&] {
                open_channel(b.rt.channels, "c:\\bbs\\files.bak", 2, -1, 1);
                open_channel(b.rt.channels, "c:\\bbs\\files.bbs", 3, -1, 2);
                close_channels(b.rt.channels, {3, 2});
              }),
              0);
    EXPECT_EQ(board.list("bbs"), row.after);
    // after[0] is the backup: it must hold the bytes of the old listing, while the new listing is
    // empty.
    EXPECT_EQ(board.read("bbs/" + row.after[0]), "listing");
  }
}

TEST(RenameFile, NeverReplaces) {
  struct Row {
    std::string existing;  // host name already standing where the new name points
  };
  // The request below says files.bak in each row. A host with case-sensitive names would let that
  // stand beside FILES.BAK, so the clash has to be found without regard to letter case.
  const std::vector<Row> rows = {{"files.bak"}, {"FILES.BAK"}, {"Files.Bak"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.existing);
    TempFolder board;
    board.write("bbs/files.bbs", "listing");
    board.write("bbs/" + row.existing, "backup");
    BoardRuntime b(board);

    EXPECT_EQ(
        code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
        err::kFileAlreadyExists);
    EXPECT_EQ(board.list("bbs").size(), 2u);
    EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
    EXPECT_EQ(board.read("bbs/" + row.existing), "backup");
  }
}

TEST(RenameFile, OpenFilesAreNotRenamed) {
  TempFolder board;
  board.write("bbs/files.bak", "backup");
  board.write("bbs/files.bbs", "listing");
  BoardRuntime b(board);
  open_channel(b.rt.channels, "c:\\bbs\\files.bak", 2, -1, 1);

  EXPECT_EQ(code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bak", "c:\\bbs\\x.bak"); }),
            err::kFileAlreadyOpen);
  // files.bak both exists and is open here. The open file decides the error, so it ranks above the
  // error for a name already taken.
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileAlreadyOpen);
  EXPECT_EQ(b.platform.calls(PlatformCall::RenameFile), 0);
  close_channels(b.rt.channels, {2});
  EXPECT_EQ(board.list("bbs"), (Names{"files.bak", "files.bbs"}));
}

TEST(RenameFile, FailuresOfTheRenameTakeTheRenameColumnOfTheFailureTable) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    TempFolder board;
    board.write("bbs/files.bbs", "listing");
    BoardRuntime b(board);
    // Fails the first RenameFile call, which is reached only when the names have passed the checks
    // made before it.
    b.platform.add({PlatformCall::RenameFile, 1, failure.status, {}});

    EXPECT_EQ(
        code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
        run_error_for(FileOperation::Rename, failure.status));
    EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
  }
}

TEST(RenameFile, RejectsWildcardsAndBadNamesBeforeTouchingTheDisk) {
  struct Row {
    std::string old_name;
    std::string new_name;
    std::uint16_t code;
  };
  // Either name can be the bad one. The part gamesfiles has ten characters, over the eight a DOS
  // name allows, and LPT1: is a device. The last row gives q: with no backslash after it, and it
  // alone takes a number other than 64.
  const std::vector<Row> rows = {
      {"c:\\bbs\\*.bbs", "c:\\bbs\\files.bak", 64},
      {"c:\\bbs\\*files.bbs", "c:\\bbs\\*files.bak", 64},  // an area prefix ending in '*'
      {"c:\\bbs\\files.bbs", "c:\\bbs\\files.ba?", 64},
      {"c:\\bbs\\gamesfiles.bbs", "c:\\bbs\\files.bak", 64},
      {"LPT1:", "c:\\bbs\\files.bak", 64},
      {"c:\\bbs\\files.bbs", "q:files.bak", 68},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.old_name + " -> " + row.new_name);
    TempFolder board;
    board.write("bbs/files.bbs", "listing");
    BoardRuntime b(board);
    EXPECT_EQ(code_of([&] { rename_file(b.rt.channels, row.old_name, row.new_name); }), row.code);
    EXPECT_EQ(b.platform.calls(PlatformCall::RenameFile), 0);
    EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
  }
}

}  // namespace
}  // namespace kestrune
