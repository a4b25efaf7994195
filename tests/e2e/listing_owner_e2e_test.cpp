// The built program on a board whose listings other programs write to as users of
// their own: a new listing keeps the permission bits, owner and group of the one it
// replaces, is made as if in its own folder (a setgid folder's group), and where the
// run may not give the owner it goes on and says so once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

const std::string kListing = "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
const std::string kSorted = "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n";
using test::kNobody;
constexpr gid_t kBoardGroup = 4242;  // a group of the board, as `bbs` would be

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(ListingOwner, ANewListingKeepsTheModeOfTheOldOne) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kListing);
  ASSERT_EQ(chmod((board.path() / "area/files.bbs").c_str(), 0664), 0);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto result = test::run_binary(board.path());
    EXPECT_EQ(result.stdout_bytes.find(" in line 0 of module"), std::string::npos)
        << printable(result.stdout_bytes);
    EXPECT_EQ(stat_of(board.path() / "area/files.bbs").st_mode & 07777, 0664u);
  }
  EXPECT_EQ(board.read("area/files.bbs"), kSorted);
}

TEST(ListingOwner, ANewListingKeepsTheOwnerAndGroupAndTakesItsFoldersGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files another owner";
  TempFolder board;
  // First an area whose listing belongs to the upload processor's user, then one in a
  // setgid folder of the board's group that has only its backup, so that its listing
  // is new: made as if in its own folder, not in the first one's.
  board.write("opus/kestrune.ctl", "c:\\theirs\\\r\nc:\\shared\\\r\n");
  board.write("theirs/files.bbs", kListing);
  const fs::path theirs = board.path() / "theirs/files.bbs";
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0660), 0);
  board.write("shared/files.bak", kListing);
  const fs::path shared = board.path() / "shared";
  ASSERT_EQ(chown(shared.c_str(), 0, kBoardGroup), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  const auto result = test::run_binary(board.path());
  EXPECT_EQ(result.stdout_bytes.find(" in line 0 of module"), std::string::npos)
      << printable(result.stdout_bytes);
  EXPECT_EQ(result.stderr_bytes, "");
  const struct stat listing = stat_of(theirs);
  EXPECT_EQ(listing.st_uid, kNobody);
  EXPECT_EQ(listing.st_gid, kNobody);
  EXPECT_EQ(listing.st_mode & 07777, 0660u);
  EXPECT_EQ(board.read("theirs/files.bbs"), kSorted);
  EXPECT_EQ(stat_of(shared / "files.bbs").st_gid, kBoardGroup) << "the setgid folder's group";
  EXPECT_EQ(board.read("shared/files.bbs"), kSorted);
}

TEST(ListingOwner, AnOwnerThatCannotBeKeptIsSaidOnceAndTheRunGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a board of two users";
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\\\r\n");
  for (const char* area : {"one", "two"}) {
    board.write(std::string(area) + "/files.bbs", kListing);
    const fs::path listing = board.path() / area / "files.bbs";
    ASSERT_EQ(chown(listing.c_str(), kNobody - 1, kNobody - 1), 0);  // another user's
    ASSERT_EQ(chmod(listing.c_str(), 0666), 0);
  }
  // The run's user owns the board's folders, not the listings in them.
  for (const auto& e : fs::recursive_directory_iterator(board.path())) {
    if (e.is_directory()) {
      ASSERT_EQ(chown(e.path().c_str(), kNobody, kNobody), 0);
    }
  }
  ASSERT_EQ(chown((board.path() / "opus/kestrune.ctl").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(board.path().c_str(), kNobody, kNobody), 0);
  test::StartedRun run(board.path(), kNobody);
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126) GTEST_SKIP() << "cannot become another user here";
  EXPECT_NE(run.output().find("completed"), std::string::npos) << printable(run.output());
  const std::string expected =
      "kestrune: warning: c:\\one\\files.bbs could not keep the owner and group of the listing it"
      " replaces";
  const std::string errors = run.errors();
  EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "said once";
  for (const char* area : {"one", "two"}) {
    SCOPED_TRACE(area);
    const fs::path listing = board.path() / area / "files.bbs";
    EXPECT_EQ(board.read(std::string(area) + "/files.bbs"), kSorted);
    EXPECT_EQ(stat_of(listing).st_uid, kNobody);
    EXPECT_EQ(stat_of(listing).st_mode & 07777, 0666u);
  }
}

}  // namespace
}  // namespace kestrune
