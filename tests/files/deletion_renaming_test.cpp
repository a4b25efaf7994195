/*
 * Runs deletion by pattern and renaming on DOS paths against a real temporary folder, then checks
 * both the error number and what is left on disk. A typical test fills the folder, wraps the
 * operation in code_of, which gives 0 when nothing was raised, and lists the folder afterwards.
 * Where a real folder cannot produce a failure, a fault is added to the runtime's platform, which
 * also counts its calls. The two operations belong together as a rotation: the old backup is
 * deleted, the listing is renamed to the backup's name, and a new listing is created. A refused
 * rename must therefore leave the listing readable under its old name.
 */
#include "files/deletion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "files/renaming.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;
using Names = std::vector<std::string>;

using test::code_of;

// Matches are deleted one after the other, and a failure does not bring back what is already gone.
// Here a.bak is deleted, b.bak raises the access error, and c.bak and d.bak are not reached. The
// expected list relies on the matches being taken in name order.
TEST(DeleteMatching, StopsAtTheFirstReadOnlyMatch) {
  TempFolder board;
  board.write("bbs/a.bak", "a");
  board.write("bbs/b.bak", "b");
  board.write("bbs/c.bak", "c");
  board.write("bbs/d.bak", "d");
  board.set_read_only("bbs/b.bak");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.bak"); }),
            err::kPathFileAccessError);
  EXPECT_EQ(board.list("bbs"), (Names{"b.bak", "c.bak", "d.bak"}));
}

TEST(DeleteMatching, PrefixWithAStarDeletesEveryBackupAndTheRenameIsRefused) {
  TempFolder board;
  board.write("bbs/files.bak", "1");
  board.write("bbs/OTHER.BAK", "2");
  board.write("bbs/x.bak", "3");
  board.write("bbs/files.bbs", "listing");
  board.write("bbs/notes.txt", "4");
  board.write("bbs/games/deep.bak", "5");
  BoardRuntime b(board);

  // The joined pattern is c:\bbs\*files.bak. The star takes up the rest of the name part, so the
  // letters after it do not narrow the match: OTHER.BAK and x.bak go as well as files.bak. The
  // extension still counts, which keeps files.bbs and notes.txt, and the search does not go down
  // into games.
  const std::string prefix = "c:\\bbs\\*";
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, prefix + "files.bak"); }), 0);
  EXPECT_EQ(board.list("bbs"), (Names{"files.bbs", "games", "notes.txt"}));
  EXPECT_TRUE(board.exists("bbs/games/deep.bak"));

  // The same prefix puts a star into both names of the rename, and a rename takes no wildcards.
  // The backups are already gone by now, so the listing is the one copy left and must stay as it
  // was.
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, prefix + "files.bbs", prefix + "files.bak"); }),
      err::kBadFileName);
  EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
}

// A host name that does not fit the 8.3 form cannot be seen by a search: a leading dot, more than
// eight characters before the dot, more than three after it, or a second dot. A folder is passed
// over even though dir.bak would fit.
TEST(DeleteMatching, HiddenAndLongHostNamesAndFoldersAreNotMatched) {
  TempFolder board;
  board.write("bbs/files.bak", "match");
  board.write("bbs/.files.bak", "hidden");
  board.write("bbs/.bak", "hidden too");
  board.write("bbs/longfilename.bak", "long");
  board.write("bbs/files.bakup", "long extension");
  board.write("bbs/a.b.bak", "two dots");
  board.make_folder("bbs/dir.bak");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.bak"); }), 0);
  const Names rest{".bak", ".files.bak", "a.b.bak", "dir.bak", "files.bakup", "longfilename.bak"};
  EXPECT_EQ(board.list("bbs"), rest);
  // What is left matches nothing.
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.bak"); }), err::kFileNotFound);
  // The widest pattern shows that these entries are hidden from the search itself, and are not
  // just missed because of their extension, as files.bakup could be with *.bak.
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.*"); }), err::kFileNotFound);
  EXPECT_EQ(board.list("bbs"), rest);
}

// One DOS name can stand for several host files when the host tells upper from lower case. A
// pattern without wildcards must still delete all three, because any one left behind would make
// the following rename fail with "File already exists".
TEST(DeleteMatching, NamesThatDifferOnlyInCaseAreAllDeleted) {
  TempFolder board;
  board.write("bbs/files.bak", "lower");
  board.write("bbs/FILES.BAK", "upper");
  board.write("bbs/Files.Bak", "mixed");
  board.write("bbs/files.bbs", "listing");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }), 0);
  EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
}

TEST(DeleteMatching, DeleteFailuresFromThePlatform) {
  struct Row {
    const char* what;
    PlatformStatus status;
    std::uint16_t code;
  };
  // A missing path becomes 53 here, the same as a missing file, while a rename reports 76 for it.
  // Access denied is 75 here but 58 for a rename.
  const std::vector<Row> rows = {
      {"access denied", PlatformStatus::failed(FailureKind::AccessDenied), 75},
      {"file not found", PlatformStatus::failed(FailureKind::FileNotFound), 53},
      {"path not found", PlatformStatus::failed(FailureKind::PathNotFound), 53},
      {"sharing violation", PlatformStatus::failed(FailureKind::SharingViolation), 70},
      {"lock violation", PlatformStatus::failed(FailureKind::LockViolation), 70},
      {"drive not ready", PlatformStatus::critical(DeviceFault::DriveNotReady), 71},
      {"write protected", PlatformStatus::critical(DeviceFault::WriteProtected), 70},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("bbs/a.bak", "a");
    board.write("bbs/b.bak", "b");
    board.write("bbs/c.bak", "c");
    BoardRuntime b(board);
    // The fault hits the second DeleteFile call. So a.bak is really deleted, b.bak fails with the
    // row's status, and c.bak is not tried; the failed call is counted too, which makes two.
    b.platform.add({PlatformCall::DeleteFile, 2, row.status, {}});

    EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\?.bak"); }), row.code);
    EXPECT_EQ(board.list("bbs"), (Names{"b.bak", "c.bak"}));
    EXPECT_EQ(b.platform.calls(PlatformCall::DeleteFile), 2);
  }
}

// A drive fault during the search must not be taken for an empty result. It is raised as "Disk not
// ready" instead of "File not found", and the backup stays.
TEST(DeleteMatching, ASearchFaultOfTheDriveIsReported) {
  TempFolder board;
  board.write("bbs/files.bak", "old");
  BoardRuntime b(board);
  b.platform.add(
      {PlatformCall::FindFirst, 1, PlatformStatus::critical(DeviceFault::DriveNotReady), {}});
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
            err::kDiskNotReady);
  EXPECT_TRUE(board.exists("bbs/files.bak"));
}

// The two operations see the folder differently. The deletion searches for files and finds none,
// but the name is still taken, so the rename is refused and the listing keeps its name.
TEST(FileOps, BackupThatIsAFolder) {
  TempFolder board;
  board.make_folder("bbs/files.bak");
  board.write("bbs/files.bbs", "listing");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
            err::kFileNotFound);
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileAlreadyExists);
  EXPECT_EQ(board.list("bbs"), (Names{"files.bak", "files.bbs"}));
  EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
}

// For a deletion a missing folder looks just like a folder without a match, number 53. The rename
// tells them apart and raises 76.
TEST(FileOps, MissingAreaFolder) {
  TempFolder board;
  board.make_folder("bbs");
  BoardRuntime b(board);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\nope\\files.bak"); }),
            err::kFileNotFound);
  EXPECT_EQ(code_of([&] {
              rename_file(b.rt.channels, "c:\\bbs\\nope\\files.bbs", "c:\\bbs\\nope\\files.bak");
            }),
            err::kPathNotFound);
  // A missing folder on the new name's side only.
  board.write("bbs/files.bbs", "listing");
  // The old name exists this time, so the error can come only from the folder of the new name.
  EXPECT_EQ(code_of([&] {
              rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\nope\\files.bak");
            }),
            err::kPathNotFound);
  EXPECT_EQ(board.read("bbs/files.bbs"), "listing");
}

TEST(FileOps, MissingDrive) {
  TempFolder board;
  BoardRuntime b(board);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "q:\\bbs\\files.bak"); }),
            err::kFileNotFound);
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "q:\\bbs\\files.bbs", "q:\\bbs\\files.bak"); }),
      err::kPathNotFound);
  // Without a backslash after the colon the path is relative to the current folder of drive q:,
  // and the missing drive itself is reported, number 68. The rooted path above gives "File not
  // found" instead.
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "q:bbs\\files.bak"); }),
            err::kDeviceUnavailable);
  // The board is empty, so c:\files.bbs does not exist either. That the drives differ is reported
  // ahead of both the missing file and the missing drive.
  EXPECT_EQ(code_of([&] { rename_file(b.rt.channels, "c:\\files.bbs", "q:\\files.bak"); }),
            err::kRenameAcrossDisks);
}

// The first deletion removes the backup, so the second one meets the state of an area that has no
// backup yet. That is an error, number 53, and not a silent success. The rename then raises the
// same number because there is no listing.
TEST(FileOps, NoBackupYetAndNoListing) {
  TempFolder board;
  board.write("bbs/files.bak", "old backup");
  BoardRuntime b(board);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }), 0);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
            err::kFileNotFound);
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileNotFound);
  EXPECT_EQ(board.list("bbs"), Names{});
}

// The new names of a rotation keep the letter case the board already uses.
TEST(FileOps, RotationKeepsTheBoardsLetterCase) {
  struct Row {
    std::string listing;  // the host name of the listing before the run
    Names after;          // the host names after the rename and the create
  };
  // The names asked for are lower case in each row, so the upper-case letters can come only from
  // files already in the folder. In the third row Files.bbs becomes Files.bak, and the new listing
  // then takes its capital F from that backup.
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

    EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
              err::kFileNotFound);
    EXPECT_EQ(
        code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
        0);
    // The backup is opened first and is still open when the listing is created; the last argument
    // 2 creates the file, while 1 opens one that exists.
    EXPECT_EQ(code_of([&] {
                open_channel(b.rt.channels, "c:\\bbs\\files.bak", 2, -1, 1);
                open_channel(b.rt.channels, "c:\\bbs\\files.bbs", 3, -1, 2);
                close_channels(b.rt.channels, {3, 2});
              }),
              0);
    EXPECT_EQ(board.list("bbs"), row.after);
    // The names are listed in sorted order, so after[0] is the backup. It must hold the old
    // listing's bytes, which shows that the file was renamed and not created anew.
    EXPECT_EQ(board.read("bbs/" + row.after[0]), "listing");
  }
}

// The folder is empty, so there is no existing name to copy the letter case from, unlike in the
// rotation above.
TEST(FileOps, ANewFileWithoutAModelIsLowerCase) {
  TempFolder board;
  board.make_folder("bbs");
  BoardRuntime b(board);
  EXPECT_EQ(code_of([&] {
              open_channel(b.rt.channels, "c:\\bbs\\files.bbs", 3, -1, 2);
              close_channels(b.rt.channels, {3});
            }),
            0);
  EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
}

TEST(FileOps, RenameNeverReplaces) {
  struct Row {
    std::string existing;  // host name already standing where the new name points
  };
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

// Channel 2 holds the backup, which blocks it as a match of a deletion and as either name of a
// rename. In the last rename the new name also exists on disk, yet 55 is raised and not 58, so the
// check for open files comes first.
TEST(FileOps, OpenFilesAreNeitherDeletedNorRenamed) {
  TempFolder board;
  board.write("bbs/files.bak", "backup");
  board.write("bbs/files.bbs", "listing");
  BoardRuntime b(board);
  open_channel(b.rt.channels, "c:\\bbs\\files.bak", 2, -1, 1);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
            err::kFileAlreadyOpen);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.bak"); }),
            err::kFileAlreadyOpen);
  EXPECT_EQ(code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bak", "c:\\bbs\\x.bak"); }),
            err::kFileAlreadyOpen);
  EXPECT_EQ(
      code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
      err::kFileAlreadyOpen);
  // Both counts stay at zero: the refusal comes from the channel table before the platform is
  // asked to change anything.
  EXPECT_EQ(b.platform.calls(PlatformCall::DeleteFile), 0);
  EXPECT_EQ(b.platform.calls(PlatformCall::RenameFile), 0);
  close_channels(b.rt.channels, {2});
  EXPECT_EQ(board.list("bbs"), (Names{"files.bak", "files.bbs"}));
}

TEST(FileOps, RenameFailuresFromThePlatform) {
  struct Row {
    const char* what;
    PlatformStatus status;
    std::uint16_t code;
  };
  // Access denied is reported as "File already exists", number 58, although the folder holds no
  // backup here: the number follows from the platform's status alone. A missing path keeps its own
  // number, 76.
  const std::vector<Row> rows = {
      {"file not found", PlatformStatus::failed(FailureKind::FileNotFound), 53},
      {"path not found", PlatformStatus::failed(FailureKind::PathNotFound), 76},
      {"access denied", PlatformStatus::failed(FailureKind::AccessDenied), 58},
      {"not the same device", PlatformStatus::failed(FailureKind::NotSameDevice), 74},
      {"no handle free", PlatformStatus::failed(FailureKind::NoHandleFree), 5},
      {"sharing violation", PlatformStatus::failed(FailureKind::SharingViolation), 70},
      {"no directory entry", PlatformStatus::failed(FailureKind::NoDirectoryEntry), 5},
      {"write protected", PlatformStatus::critical(DeviceFault::WriteProtected), 70},
      {"drive not ready", PlatformStatus::critical(DeviceFault::DriveNotReady), 71},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("bbs/files.bbs", "listing");
    BoardRuntime b(board);
    b.platform.add({PlatformCall::RenameFile, 1, row.status, {}});

    EXPECT_EQ(
        code_of([&] { rename_file(b.rt.channels, "c:\\bbs\\files.bbs", "c:\\bbs\\files.bak"); }),
        row.code);
    EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
  }
}

TEST(FileOps, RenameRejectsWildcardsAndBadNamesBeforeTouchingTheDisk) {
  struct Row {
    std::string old_name;
    std::string new_name;
    std::uint16_t code;
  };
  // The name gamesfiles has ten characters and is refused instead of being cut to eight. LPT1: is
  // a device and not a file. In the last row q:files.bak has no backslash, so the missing drive
  // gives 68, where q:\files.bak gives 74.
  const std::vector<Row> rows = {
      {"c:\\bbs\\*.bbs", "c:\\bbs\\files.bak", 64},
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
    // The number alone would not show where the name was refused; the count proves that the
    // platform's rename was not reached.
    EXPECT_EQ(b.platform.calls(PlatformCall::RenameFile), 0);
    EXPECT_EQ(board.list("bbs"), (Names{"files.bbs"}));
  }
}

}  // namespace
}  // namespace kestrune
