// What a new listing keeps of the one it replaces: permission bits, owner and group
// (where the run may give them), and the access ACL where the file system keeps one.
#include "posix/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

// An open file of the folder, closed at the end.
struct OpenedFile {
  OpenedFile(const TempFolder& folder, const std::string& name)
      : fd(open((folder.path() / name).c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~OpenedFile() { close(fd); }
  int fd;
};

// An access ACL as the kernel keeps it: user::rw-, user:4243:rw-, group::r--,
// mask::rw-, other::---.
std::string acl_with_a_named_user() {
  std::string acl;
  const auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);  // the version of the format
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, 4243);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

TEST(FileAttributes, ANewFileTakesTheModeOwnerGroupAndAclOfTheOldOne) {
  TempFolder folder;
  const HostCalls calls(posix_system_calls());
  OpenedFile old_file(folder, "files.bak");
  ASSERT_EQ(fchmod(old_file.fd, 02664), 0);
  const std::string acl = acl_with_a_named_user();
  const bool acls =
      fsetxattr(old_file.fd, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(fchown(old_file.fd, 65534, 65534), 0);
  }

  const auto attributes = attributes_of(calls, old_file.fd);
  ASSERT_TRUE(attributes.has_value());
  OpenedFile new_file(folder, "files.bbs");
  EXPECT_TRUE(give_attributes(calls, new_file.fd, *attributes));

  struct stat st {};
  ASSERT_EQ(fstat(new_file.fd, &st), 0);
  struct stat old_st {};
  ASSERT_EQ(fstat(old_file.fd, &old_st), 0);
  EXPECT_EQ(st.st_mode & 07777, old_st.st_mode & 07777);
  EXPECT_EQ(st.st_uid, root ? 65534u : getuid());
  EXPECT_EQ(st.st_gid, root ? 65534u : old_st.st_gid);
  if (acls) {
    std::string copied(acl.size() + 64, '\0');
    const ssize_t n =
        fgetxattr(new_file.fd, "system.posix_acl_access", copied.data(), copied.size());
    ASSERT_GT(n, 0);
    copied.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(copied, acl) << "the named user's entry kept";
  } else {
    std::printf("no ACLs on this file system: only the mode is compared\n");
  }
}

// A new file is never read-only: the owner's write bit is given, with an ACL too (whose
// owner entry holds the same bits); the other bits stay.
TEST(FileAttributes, ANewFileIsNeverReadOnly) {
  TempFolder folder;
  const HostCalls calls(posix_system_calls());
  for (const bool with_acl : {false, true}) {
    SCOPED_TRACE(with_acl ? "with an ACL" : "without an ACL");
    OpenedFile old_file(folder, with_acl ? "acl.bak" : "files.bak");
    const std::string acl = acl_with_a_named_user();
    if (with_acl &&
        fsetxattr(old_file.fd, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      std::printf("no ACLs on this file system\n");
      continue;
    }
    ASSERT_EQ(fchmod(old_file.fd, 0444), 0);
    const auto attributes = attributes_of(calls, old_file.fd);
    ASSERT_TRUE(attributes.has_value());
    OpenedFile new_file(folder, with_acl ? "acl.bbs" : "files.bbs");
    give_attributes(calls, new_file.fd, *attributes);
    struct stat st {};
    ASSERT_EQ(fstat(new_file.fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
}

TEST(FileAttributes, AnOwnerThatMayNotBeGivenIsSaid) {
  TempFolder folder;
  const HostCalls calls(posix_system_calls());
  OpenedFile new_file(folder, "files.bbs");
  struct stat st {};
  ASSERT_EQ(fstat(new_file.fd, &st), 0);
  if (geteuid() == 0) GTEST_SKIP() << "root may give any owner";
  // Another user's file: this run may not give its owner to one of its own.
  const FileAttributes theirs{st.st_uid + 1, st.st_gid, 0644, {}};
  EXPECT_FALSE(give_attributes(calls, new_file.fd, theirs));
  ASSERT_EQ(fstat(new_file.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the bits are given all the same";
}

}  // namespace
}  // namespace kestrune
