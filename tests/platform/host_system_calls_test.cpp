// The host platform's own failure paths, reached by putting scripted system calls in
// place of the real ones: a full disk, a file system that cannot rename without
// replacing, and a create whose lock or truncation fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/host_platform.h"
#include "platform/system_calls.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

// What the scripted calls do; each test sets the parts it needs. The calls are plain
// functions, so their script lives here.
struct Script {
  ssize_t write_limit = -1;  // a write takes at most this many bytes, then...
  int write_errno = 0;       // ...the next one fails with this
  int rename_errno = 0;      // rename_noreplace fails with this
  int unlink_errno = 0;      // unlink fails with this
  int lock_errno = 0;        // set_lock fails with this
  int truncate_errno = 0;    // ftruncate fails with this
  int closes = 0;
};
Script g_script;

ssize_t scripted_write(int fd, const void* bytes, size_t count) {
  if (g_script.write_limit == 0) {
    errno = g_script.write_errno;
    return -1;
  }
  if (g_script.write_limit > 0 && static_cast<size_t>(g_script.write_limit) < count) {
    count = static_cast<size_t>(g_script.write_limit);
  }
  const ssize_t n = posix_system_calls().write(fd, bytes, count);
  if (g_script.write_limit > 0) g_script.write_limit -= n;
  return n;
}
int scripted_rename(const char* from, const char* to) {
  if (g_script.rename_errno == 0) return posix_system_calls().rename_noreplace(from, to);
  errno = g_script.rename_errno;
  return -1;
}
int scripted_unlink(const char* path) {
  if (g_script.unlink_errno == 0) return posix_system_calls().unlink(path);
  errno = g_script.unlink_errno;
  g_script.unlink_errno = 0;  // once: the clean-up after it must work
  return -1;
}
int scripted_lock(int fd, struct flock* lock) {
  if (g_script.lock_errno == 0) return posix_system_calls().set_lock(fd, lock);
  errno = g_script.lock_errno;
  return -1;
}
int scripted_truncate(int fd, off_t length) {
  if (g_script.truncate_errno == 0) return posix_system_calls().ftruncate(fd, length);
  errno = g_script.truncate_errno;
  return -1;
}
int counted_close(int fd) {
  ++g_script.closes;
  return posix_system_calls().close(fd);
}

SystemCalls scripted_calls() {
  SystemCalls calls = posix_system_calls();
  calls.write = scripted_write;
  calls.rename_noreplace = scripted_rename;
  calls.unlink = scripted_unlink;
  calls.set_lock = scripted_lock;
  calls.ftruncate = scripted_truncate;
  calls.close = counted_close;
  return calls;
}

class HostSystemCalls : public ::testing::Test {
 protected:
  void SetUp() override { g_script = {}; }

  TempFolder board;
  SystemCalls calls = scripted_calls();
  HostPlatform host{{{'C', board.path().string()}}, board.path().string(), calls};
};

TEST_F(HostSystemCalls, AFullDiskGivesTheShortCountAndNoFailure) {
  const std::string bytes(512, 'x');
  const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
  for (const int full : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(full);
    const auto created = host.create_file("C:\\OUT.TXT");
    ASSERT_TRUE(created.ok());
    g_script.write_limit = 200;
    g_script.write_errno = full;
    const auto written = host.write(created.value, block);
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value, 200u);
    g_script = {};
    EXPECT_TRUE(host.close(created.value).ok());
    EXPECT_EQ(board.read("out.txt"), std::string(200, 'x'));
    ASSERT_TRUE(host.delete_file("C:\\OUT.TXT").ok());
  }
  // Any other refusal is a failure, with the count that got through.
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  g_script.write_limit = 100;
  g_script.write_errno = EIO;
  const auto written = host.write(created.value, block);
  EXPECT_EQ(written.value, 100u);
  EXPECT_EQ(written.status.fault, DeviceFault::GeneralFailure);
  host.close(created.value);
}

TEST_F(HostSystemCalls, RenameFallsBackToLinkThenUnlink) {
  board.write("files.bbs", "listing");
  for (const int unsupported : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(unsupported);
    g_script.rename_errno = unsupported;
    ASSERT_TRUE(host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    EXPECT_EQ(board.list(), std::vector<std::string>{"files.bak"});
    EXPECT_EQ(board.read("files.bak"), "listing");
    ASSERT_TRUE(host.rename_file("C:\\FILES.BAK", "C:\\FILES.BBS").ok());
    EXPECT_EQ(board.list(), std::vector<std::string>{"files.bbs"});
  }
  // The link never replaces a name the lookup did not see.
  board.write("Files.bak", "other");
  g_script.rename_errno = EINVAL;
  EXPECT_EQ(host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").kind, FailureKind::AccessDenied);
  EXPECT_EQ(board.read("Files.bak"), "other");
  std::filesystem::remove(board.path() / "Files.bak");

  // When the old name cannot be removed, the new one goes again: nothing changes.
  g_script.unlink_errno = EACCES;
  EXPECT_EQ(host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").kind, FailureKind::AccessDenied);
  EXPECT_EQ(board.list(), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(board.read("files.bbs"), "listing");
}

TEST_F(HostSystemCalls, ACreateWhoseLockOrTruncationFailsLeavesTheFileAndItsHandle) {
  board.write("files.bbs", "another program's listing");
  struct Row {
    const char* what;
    int lock_errno;
    int truncate_errno;
    PlatformStatus status;
  };
  const std::vector<Row> rows = {
      {"lock held elsewhere", EAGAIN, 0, PlatformStatus::failed(FailureKind::SharingViolation)},
      {"lock refused", EACCES, 0, PlatformStatus::failed(FailureKind::SharingViolation)},
      {"truncation fails", 0, EIO, PlatformStatus::critical(DeviceFault::GeneralFailure)},
      {"truncation refused", 0, EPERM, PlatformStatus::failed(FailureKind::AccessDenied)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_script = {};
    g_script.lock_errno = row.lock_errno;
    g_script.truncate_errno = row.truncate_errno;
    const auto created = host.create_file("C:\\FILES.BBS");
    EXPECT_FALSE(created.ok());
    EXPECT_EQ(created.status.kind, row.status.kind);
    EXPECT_EQ(created.status.fault, row.status.fault);
    EXPECT_EQ(g_script.closes, 1) << "the handle it opened is closed again";
    EXPECT_EQ(board.read("files.bbs"), "another program's listing");
  }
}

}  // namespace
}  // namespace kestrune
