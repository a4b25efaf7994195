#include "posix/file_attributes.h"

#include <sys/stat.h>

#include <vector>

namespace kestrune {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

}  // namespace

std::optional<FileAttributes> attributes_of(const HostCalls& calls, int fd) {
  struct stat st {};
  if (calls.fstat(fd, &st) != 0) return std::nullopt;
  FileAttributes attributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
  const ssize_t size = calls.get_file_xattr(fd, kAccessAcl, nullptr, 0);
  if (size > 0) {
    attributes.acl.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        calls.get_file_xattr(fd, kAccessAcl, attributes.acl.data(), attributes.acl.size());
    attributes.acl.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return attributes;
}

bool give_attributes(const HostCalls& calls, int fd, const FileAttributes& attributes) {
  struct stat st {};
  bool kept = calls.fstat(fd, &st) == 0;
  if (kept && (st.st_uid != attributes.owner || st.st_gid != attributes.group) &&
      calls.fchown(fd, attributes.owner, attributes.group) != 0) {
    // Without the right to give the owner, the group may still be given (a group the
    // run's user is in).
    const bool group_given = st.st_gid == attributes.group ||
                             calls.fchown(fd, static_cast<uid_t>(-1), attributes.group) == 0;
    kept = st.st_uid == attributes.owner && group_given;
  }
  // After the owner: a change of owner takes the setuid and setgid bits away. A new
  // file is never read-only: its owner may always write it, so that the next run may
  // delete it once it is the backup.
  const mode_t mode = attributes.mode | S_IWUSR;
  calls.fchmod(fd, mode);
  if (!attributes.acl.empty()) {
    calls.set_file_xattr(fd, kAccessAcl, attributes.acl.data(), attributes.acl.size());
    // The ACL holds the owner's bits too: the owner's write bit is given again.
    if ((attributes.mode & S_IWUSR) == 0) calls.fchmod(fd, mode);
  }
  return kept;
}

}  // namespace kestrune
