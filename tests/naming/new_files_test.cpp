// The making and naming of new files: made where no search sees them (without a name,
// in batches, or under a hidden temporary name), flushed before they take their name
// in one step, and a rename that never replaces.
#include "naming/new_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::bytes_of;
using test::g_script;
using Names = std::vector<std::string>;

class NewFilesTest : public ::testing::Test, protected test::ScriptedBoard {};

// The calls of the log other than the making of unnamed files.
Names without_unnamed(const Names& log) {
  Names out;
  for (const std::string& call : log) {
    if (call != "open unnamed") out.push_back(call);
  }
  return out;
}

TEST_F(NewFilesTest, ANewListingIsFlushedThenNamedThenItAndItsFolderFlushedAtTheEnd) {
  ASSERT_TRUE(write_file("C:\\FILES.BBS", "new listing\r\n").ok());
  EXPECT_EQ(g_script.log.front(), "open unnamed");
  EXPECT_EQ(without_unnamed(g_script.log), (Names{"fdatasync", "link open file"}));
  ASSERT_TRUE(host.flush_changes().ok());
  // Its owner and mode on the disk, then its name.
  EXPECT_EQ(without_unnamed(g_script.log),
            (Names{"fdatasync", "link open file", "fsync file", "fsync folder"}));
  EXPECT_EQ(board.read("files.bbs"), "new listing\r\n");

  // Over an existing name: linked under a temporary name, then renamed over it; the
  // new file keeps the permission bits of the one it replaces.
  std::filesystem::permissions(board.path() / "files.bbs", std::filesystem::perms(0640));
  g_script.log.clear();
  ASSERT_TRUE(write_file("C:\\FILES.BBS", "newer\r\n").ok());
  EXPECT_EQ(std::filesystem::status(board.path() / "files.bbs").permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(g_script.log, (Names{"fdatasync", "link open file", "rename over"}))
      << "a spare unnamed file made with the first";
  EXPECT_EQ(board.list(), Names{"files.bbs"});
  EXPECT_EQ(board.read("files.bbs"), "newer\r\n");
  // Kept open for the flush at the end, it holds no lock against other programs.
  const int other = ::open((board.path() / "files.bbs").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

TEST_F(NewFilesTest, TheFileSystemIsFlushedWholeWhereManyFlushesOrOneCannotBeMadeAlone) {
  struct Row {
    const char* what;
    int folders;
    int folder_fsync_errno;
    Names flushes;
    bool flushed = true;
  };
  const std::vector<Row> rows = {
      {"four new listings in four folders",
       4,
       0,
       {"fsync file", "fsync file", "fsync file", "fsync file", "fsync folder", "fsync folder",
        "fsync folder", "fsync folder"}},
      {"five new listings in five folders: ten flushes", 5, 0, {"syncfs"}},
      {"a folder that cannot be flushed by itself",
       1,
       EINVAL,
       {"fsync file", "fsync folder", "syncfs"}},
      {"a folder whose flush fails", 1, EIO, {"fsync file", "fsync folder"}, false},
  };
  const auto folder_of = [](std::size_t r, int area) {
    return "R" + std::to_string(r) + "A" + std::to_string(area);
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int area = 0; area < rows[r].folders; ++area)
      board.make_folder(folder_of(r, area));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.what);
    for (int area = 0; area < row.folders; ++area) {
      const std::string full_name = "C:\\" + folder_of(r, area) + "\\FILES.BBS";
      ASSERT_TRUE(write_file(full_name.c_str(), "listing").ok());
    }
    g_script.log.clear();
    g_script.folder_fsync_errno = row.folder_fsync_errno;
    EXPECT_EQ(host.flush_changes().ok(), row.flushed);
    EXPECT_EQ(g_script.log, row.flushes);
    g_script.folder_fsync_errno = 0;
  }
}

TEST_F(NewFilesTest, UnnamedFilesAreMadeInBatchesForTheListingsOfAMount) {
  // Making a file waits for the disk after a flush: one batch serves many listings,
  // in any folder of the same mount. Batches grow from one file and one spare.
  for (int area = 0; area < 20; ++area)
    board.make_folder("a" + std::to_string(area));
  for (int area = 0; area < 20; ++area) {
    const std::string folder = "a" + std::to_string(area);
    const std::string full_name = "C:\\A" + std::to_string(area) + "\\FILES.BBS";
    ASSERT_TRUE(write_file(full_name.c_str(), folder).ok());
    EXPECT_EQ(board.read(folder + "/files.bbs"), folder);
  }
  const auto made = std::count(g_script.log.begin(), g_script.log.end(), "open unnamed");
  EXPECT_EQ(made, 2 + 3 + 5 + 9 + 16) << "the file and 1, 2, 4, 8 and 15 spares";
  EXPECT_EQ(without_unnamed(g_script.log).size(), 40u) << "a flush and a link for each listing";

  // No spare for a folder the run may not write to: the making is refused there, at once.
  g_script.may_write_errno = EACCES;
  g_script.unnamed_errno = EACCES;
  EXPECT_EQ(host.create_file("C:\\A0\\NEW.BBS").status.kind, FailureKind::AccessDenied);
  g_script.may_write_errno = 0;
  g_script.unnamed_errno = 0;
  EXPECT_TRUE(write_file("C:\\A0\\NEW.BBS", "new").ok()) << "from a spare";
}

TEST_F(NewFilesTest, WithoutUnnamedFilesAHiddenTemporaryNameIsUsed) {
  for (const int unsupported : {EOPNOTSUPP, EISDIR, EINVAL}) {
    SCOPED_TRACE(unsupported);
    g_script = {};
    g_script.unnamed_errno = unsupported;
    const auto created = host.create_file("C:\\FILES.BBS");
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(board.list().size(), 1u);
    const std::string temporary = board.list().front();
    EXPECT_EQ(temporary.rfind(".kestrune-", 0), 0u) << temporary;
    ASSERT_TRUE(host.write(created.value, bytes_of("listing")).ok());
    ASSERT_TRUE(host.close(created.value).ok());
    EXPECT_EQ(g_script.log, (Names{"open unnamed", "create", "fdatasync", "rename"}));
    EXPECT_EQ(board.list(), Names{"files.bbs"});
    EXPECT_EQ(board.read("files.bbs"), "listing");
    ASSERT_TRUE(host.delete_file("C:\\FILES.BBS").ok());
  }
  // Given up, it leaves nothing behind.
  g_script.unnamed_errno = EOPNOTSUPP;
  const auto created = host.create_file("C:\\FILES.BBS");
  ASSERT_TRUE(created.ok());
  host.discard(created.value);
  EXPECT_EQ(board.list(), Names{});
}

TEST_F(NewFilesTest, TheTemporaryNameBeforeTheRenameOverIsHeldAgainstOtherRuns) {
  board.write("files.bbs", "old listing");
  g_script.other_run_reads_before_rename_over = board.path().string();
  ASSERT_TRUE(write_file("C:\\FILES.BBS", "new listing").ok());
  EXPECT_EQ(board.list(), Names{"files.bbs"});
  EXPECT_EQ(board.read("files.bbs"), "new listing");
}

TEST_F(NewFilesTest, ANameTakenMeanwhileStaysWithTheFileMadeThere) {
  struct Row {
    const char* what;
    void (*script)();
  };
  const std::vector<Row> rows = {
      {"without a name", [] {}},
      {"under a temporary name", [] { g_script.unnamed_errno = EOPNOTSUPP; }},
      {"without links or a no-replace rename",
       [] {
         g_script.unnamed_errno = EOPNOTSUPP;
         g_script.rename_errno = ENOSYS;
         g_script.link_errno = EPERM;
       }},
  };
  for (std::size_t r = 0; r < rows.size(); ++r)
    board.make_folder("r" + std::to_string(r));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r].what);
    g_script = {};
    rows[r].script();
    const std::string folder = "r" + std::to_string(r);
    const auto created = host.create_file("C:\\R" + std::to_string(r) + "\\FILES.BBS");
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(host.write(created.value, bytes_of("ours\r\n")).ok());
    board.write(folder + "/files.bbs", "theirs\r\n");  // another program's, made meanwhile
    EXPECT_EQ(host.close(created.value).kind, FailureKind::AccessDenied);
    EXPECT_EQ(board.read(folder + "/files.bbs"), "theirs\r\n");
    EXPECT_EQ(board.list(folder), Names{"files.bbs"}) << "no temporary name left";
  }
}

TEST_F(NewFilesTest, AFailedFlushOrNamingLeavesTheNameAsItWas) {
  board.write("files.bbs", "old listing");
  struct Row {
    const char* what;
    int datasync_errno;
    int rename_errno;
    DeviceFault fault;
  };
  const std::vector<Row> rows = {
      {"flush fails", EIO, 0, DeviceFault::GeneralFailure},
      {"naming fails", 0, EIO, DeviceFault::GeneralFailure},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_script = {};
    g_script.unnamed_errno = EOPNOTSUPP;  // so that the naming is a rename
    g_script.datasync_errno = row.datasync_errno;
    g_script.rename_errno = row.rename_errno;
    const PlatformStatus closed = write_file("C:\\NEW.BBS", "new listing");
    EXPECT_EQ(closed.fault, row.fault);
    EXPECT_EQ(board.list(), Names{"files.bbs"}) << "no new name, no temporary file";
  }
}

// A backup that takes the listing's name back (rename_back, where no run renamed the
// listing) moves without replacing.
TEST_F(NewFilesTest, AMoveFallsBackToLinkThenUnlink) {
  board.write("files.bak", "listing");
  for (const int unsupported : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(unsupported);
    g_script.rename_errno = unsupported;
    ASSERT_TRUE(host.rename_back("C:\\FILES.BAK", "C:\\FILES.BBS").ok());
    EXPECT_EQ(board.list(), Names{"files.bbs"});
    EXPECT_EQ(board.read("files.bbs"), "listing");
    ASSERT_TRUE(host.rename_back("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    EXPECT_EQ(board.list(), Names{"files.bak"});
  }
  // When the old name cannot be removed, the new one goes again: nothing changes.
  g_script.unlink_errno = EACCES;
  EXPECT_EQ(host.rename_back("C:\\FILES.BAK", "C:\\FILES.BBS").fault, DeviceFault::WriteProtected);
  EXPECT_EQ(board.list(), Names{"files.bak"});
  EXPECT_EQ(board.read("files.bak"), "listing");
}

TEST_F(NewFilesTest, WithoutHardLinksAMoveChecksTheNameThenTakesIt) {
  // FAT through FUSE: no rename without replacing, no hard links.
  board.write("files.bak", "listing");
  g_script.rename_errno = ENOSYS;
  g_script.link_errno = EPERM;
  ASSERT_TRUE(host.rename_back("C:\\FILES.BAK", "C:\\FILES.BBS").ok());
  EXPECT_EQ(board.list(), Names{"files.bbs"});
  board.write("files.bak", "made meanwhile by another program");
  EXPECT_EQ(host.rename_back("C:\\FILES.BBS", "C:\\FILES.BAK").kind, FailureKind::AccessDenied);
  EXPECT_EQ(board.read("files.bak"), "made meanwhile by another program");
  EXPECT_EQ(board.read("files.bbs"), "listing");
}

}  // namespace
}  // namespace kestrune
