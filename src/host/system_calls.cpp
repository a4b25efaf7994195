#include "host/system_calls.h"

#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace kestrune {

namespace {

int open_file(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int reserve(int fd, off_t offset, off_t length) {
  return ::fallocate(fd, 0, offset, length);
}
int start_writeback(int fd, off_t offset, off_t length) {
  return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}
int set_lock(int fd, struct flock* lock) {
  return ::fcntl(fd, F_SETLK, lock);
}
int lock_exclusive(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB);
}
int stat_path(const char* path, struct stat* into) {
  return ::stat(path, into);
}
int may_write(const char* path) {
  return ::access(path, W_OK);
}
int mount_of(const char* path, unsigned long long* mount) {
  struct statx st {};
  if (::statx(AT_FDCWD, path, 0, STATX_MNT_ID, &st) != 0) return -1;
  *mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
  return 0;
}
int rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int rename_replace(const char* from, const char* to) {
  return ::rename(from, to);
}
// Linking an open file by its descriptor needs no privilege through /proc.
int link_open_file(int fd, const char* to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

}  // namespace

const SystemCalls& posix_system_calls() {
  static const SystemCalls calls{
      .open = open_file,
      .close = ::close,
      .read = ::read,
      .write = ::write,
      .lseek = ::lseek,
      .ftruncate = ::ftruncate,
      .fallocate = reserve,
      .fdatasync = ::fdatasync,
      .start_writeback = start_writeback,
      .fsync = ::fsync,
      .sync_file_system = ::syncfs,
      .set_lock = set_lock,
      .lock_exclusive = lock_exclusive,
      .fstat = ::fstat,
      .fchmod = ::fchmod,
      .stat = stat_path,
      .may_write = may_write,
      .mount_of = mount_of,
      .unlink = ::unlink,
      .rename_noreplace = rename_noreplace,
      .rename_replace = rename_replace,
      .link = ::link,
      .link_open_file = link_open_file,
      .opendir = ::opendir,
      .readdir = ::readdir,
      .closedir = ::closedir,
  };
  return calls;
}

}  // namespace kestrune
