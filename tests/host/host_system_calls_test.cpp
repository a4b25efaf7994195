// The host platform's own paths, reached by putting scripted system calls in place of
// the real ones: a full disk, a file system that cannot rename without replacing or
// hold a file without a name, a lock held elsewhere, a failing flush; and the order in
// which a new listing is flushed, named, and its folder flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_platform.h"
#include "host/system_calls.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;
using Names = std::vector<std::string>;

// What the scripted calls do; each test sets the parts it needs. The calls are plain
// functions, so their script lives here.
struct Script {
  ssize_t write_limit = -1;  // writes take at most this many bytes in all, then...
  int write_errno = 0;       // ...the next one fails with this
  int reserve_errno = 0;     // fallocate fails with this
  int rename_errno = 0;      // rename_noreplace fails with this
  int unlink_errno = 0;      // the next unlink fails with this
  int lock_errno = 0;        // set_lock fails with this
  int datasync_errno = 0;    // fdatasync fails with this
  int unnamed_errno = 0;     // an open with O_TMPFILE fails with this
  int may_write_errno = 0;   // may_write answers no with this
  int writes = 0;
  std::vector<std::string> log;  // the calls that give names, flush or create
};
Script g_script;

const SystemCalls& real() {
  return posix_system_calls();
}
int fail_with(int error_number) {
  errno = error_number;
  return -1;
}

ssize_t scripted_write(int fd, const void* bytes, size_t count) {
  ++g_script.writes;
  if (g_script.write_limit == 0) return fail_with(g_script.write_errno);
  if (g_script.write_limit > 0 && static_cast<size_t>(g_script.write_limit) < count) {
    count = static_cast<size_t>(g_script.write_limit);
  }
  const ssize_t n = real().write(fd, bytes, count);
  if (g_script.write_limit > 0) g_script.write_limit -= n;
  return n;
}
int scripted_reserve(int fd, off_t offset, off_t length) {
  if (g_script.reserve_errno != 0) return fail_with(g_script.reserve_errno);
  return real().fallocate(fd, offset, length);
}
int scripted_open(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    g_script.log.push_back("open unnamed");
    if (g_script.unnamed_errno != 0) return fail_with(g_script.unnamed_errno);
  } else if ((flags & O_CREAT) != 0) {
    g_script.log.push_back("create");
  }
  return real().open(path, flags, mode);
}
int scripted_rename(const char* from, const char* to) {
  g_script.log.push_back("rename");
  if (g_script.rename_errno != 0) return fail_with(g_script.rename_errno);
  return real().rename_noreplace(from, to);
}
int scripted_may_write(const char* path) {
  if (g_script.may_write_errno != 0) return fail_with(g_script.may_write_errno);
  return real().may_write(path);
}
int logged_rename_over(const char* from, const char* to) {
  g_script.log.push_back("rename over");
  return real().rename_replace(from, to);
}
int scripted_link(const char* from, const char* to) {
  g_script.log.push_back("link");
  return real().link(from, to);
}
int scripted_link_open_file(int fd, const char* to) {
  g_script.log.push_back("link open file");
  return real().link_open_file(fd, to);
}
int scripted_unlink(const char* path) {
  g_script.log.push_back("unlink");
  if (g_script.unlink_errno != 0) {
    const int error_number = g_script.unlink_errno;
    g_script.unlink_errno = 0;  // once: the clean-up after it must work
    return fail_with(error_number);
  }
  return real().unlink(path);
}
int scripted_lock(int fd, struct flock* lock) {
  if (g_script.lock_errno != 0) return fail_with(g_script.lock_errno);
  return real().set_lock(fd, lock);
}
int scripted_datasync(int fd) {
  g_script.log.push_back("fdatasync");
  if (g_script.datasync_errno != 0) return fail_with(g_script.datasync_errno);
  return real().fdatasync(fd);
}
int logged_sync_file_system(int fd) {
  g_script.log.push_back("syncfs");
  return real().sync_file_system(fd);
}

SystemCalls scripted_calls() {
  SystemCalls calls = real();
  calls.open = scripted_open;
  calls.write = scripted_write;
  calls.fallocate = scripted_reserve;
  calls.rename_noreplace = scripted_rename;
  calls.rename_replace = logged_rename_over;
  calls.may_write = scripted_may_write;
  calls.link = scripted_link;
  calls.link_open_file = scripted_link_open_file;
  calls.unlink = scripted_unlink;
  calls.set_lock = scripted_lock;
  calls.fdatasync = scripted_datasync;
  calls.sync_file_system = logged_sync_file_system;
  return calls;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class HostSystemCalls : public ::testing::Test {
 protected:
  void SetUp() override { g_script = {}; }

  // Writes the bytes through a new file of that name and closes it.
  PlatformStatus write_file(const char* full_name, const std::string& bytes) {
    const auto created = host.create_file(full_name);
    if (!created.ok()) return created.status;
    const auto written = host.write(created.value, bytes_of(bytes));
    if (!written.ok()) return written.status;
    return host.close(created.value);
  }

  TempFolder board;
  SystemCalls calls = scripted_calls();
  HostPlatform host{{{'C', board.path().string()}}, board.path().string(), calls};
};

TEST_F(HostSystemCalls, PiecesAreGatheredWhereTheirSpaceIsReserved) {
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  const std::string block(512, 'x');
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(host.write(created.value, bytes_of(block)).value, 512u);
  EXPECT_EQ(g_script.writes, 0) << "gathered, not yet written";
  ASSERT_TRUE(host.close(created.value).ok());
  EXPECT_EQ(g_script.writes, 1);
  EXPECT_EQ(board.read("out.txt"), std::string(51200, 'x'));
}

TEST_F(HostSystemCalls, AFullDiskGivesTheShortCountAndNoFailure) {
  const std::string block(512, 'x');
  for (const int full : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(full);
    g_script = {};
    g_script.reserve_errno = full;  // no space to reserve: each piece goes at once
    const auto created = host.create_file("C:\\OUT.TXT");
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(host.write(created.value, bytes_of(block)).value, 512u);
    g_script.write_limit = 200;
    g_script.write_errno = full;
    const auto written = host.write(created.value, bytes_of(block));
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value, 200u);
    g_script.write_limit = -1;
    EXPECT_TRUE(host.close(created.value).ok());
    EXPECT_EQ(board.read("out.txt"), std::string(712, 'x'));
  }
  // Any other refusal is a failure, with the count that got through.
  g_script = {};
  g_script.reserve_errno = EOPNOTSUPP;
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  g_script.write_limit = 100;
  g_script.write_errno = EIO;
  const auto written = host.write(created.value, bytes_of(block));
  EXPECT_EQ(written.value, 100u);
  EXPECT_EQ(written.status.fault, DeviceFault::GeneralFailure);
  host.discard(created.value);
}

// The calls of the log other than the making of unnamed files.
Names without_unnamed(const Names& log) {
  Names out;
  for (const std::string& call : log) {
    if (call != "open unnamed") out.push_back(call);
  }
  return out;
}

TEST_F(HostSystemCalls, ANewListingIsFlushedThenNamedAndItsFileSystemFlushedAtTheEnd) {
  ASSERT_TRUE(write_file("C:\\FILES.BBS", "new listing\r\n").ok());
  EXPECT_EQ(g_script.log.front(), "open unnamed");
  EXPECT_EQ(without_unnamed(g_script.log), (Names{"fdatasync", "link open file"}));
  ASSERT_TRUE(host.flush_changes().ok());
  EXPECT_EQ(g_script.log.back(), "syncfs");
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
}

TEST_F(HostSystemCalls, UnnamedFilesAreMadeInBatchesForTheListingsOfAMount) {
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

TEST_F(HostSystemCalls, WithoutUnnamedFilesAHiddenTemporaryNameIsUsed) {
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

TEST_F(HostSystemCalls, ATemporaryFileLeftByAnEndedRunGoesWhenItsFolderIsRead) {
  board.write("area/.kestrune-99999-1.tmp", "half a listing");
  board.write("area/files.bbs", "listing");
  HostPlatform next({{'C', board.path().string()}}, board.path().string(), calls);
  DirectorySearch search;
  EXPECT_TRUE(next.find_first("C:\\AREA\\*.*", search).ok());
  EXPECT_EQ(board.list("area"), Names{"files.bbs"});

  // One still held by a run that is writing it stays.
  g_script.unnamed_errno = EOPNOTSUPP;
  const auto writing = host.create_file("C:\\AREA\\FILES.BAK");
  ASSERT_TRUE(writing.ok());
  HostPlatform other({{'C', board.path().string()}}, board.path().string(), calls);
  EXPECT_TRUE(other.find_first("C:\\AREA\\*.*", search).ok());
  EXPECT_EQ(board.list("area").size(), 2u);
  host.discard(writing.value);
}

TEST_F(HostSystemCalls, AFailedFlushOrNamingLeavesTheNameAsItWas) {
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

TEST_F(HostSystemCalls, RenameFallsBackToLinkThenUnlink) {
  board.write("files.bbs", "listing");
  for (const int unsupported : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(unsupported);
    g_script.rename_errno = unsupported;
    ASSERT_TRUE(host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    EXPECT_EQ(board.list(), Names{"files.bak"});
    EXPECT_EQ(board.read("files.bak"), "listing");
    ASSERT_TRUE(host.rename_file("C:\\FILES.BAK", "C:\\FILES.BBS").ok());
    EXPECT_EQ(board.list(), Names{"files.bbs"});
  }
  // When the old name cannot be removed, the new one goes again: nothing changes.
  g_script.unlink_errno = EACCES;
  EXPECT_EQ(host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").kind, FailureKind::AccessDenied);
  EXPECT_EQ(board.list(), Names{"files.bbs"});
  EXPECT_EQ(board.read("files.bbs"), "listing");
}

TEST_F(HostSystemCalls, AListingLockedElsewhereIsNotReplaced) {
  board.write("files.bbs", "another program's listing");
  for (const int held : {EAGAIN, EACCES}) {
    SCOPED_TRACE(held);
    g_script.lock_errno = held;
    const auto created = host.create_file("C:\\FILES.BBS");
    EXPECT_EQ(created.status.kind, FailureKind::SharingViolation);
    EXPECT_EQ(host.open_file("C:\\FILES.BBS", OpenAccess::WriteOnly).status.kind,
              FailureKind::SharingViolation);
    EXPECT_EQ(board.list(), Names{"files.bbs"});
    EXPECT_EQ(board.read("files.bbs"), "another program's listing");
  }
}

}  // namespace
}  // namespace kestrune
