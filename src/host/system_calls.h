// The POSIX calls the host platform makes, as a table of functions: the host uses the
// real ones, and a test can put its own in place of any of them to make the host meet
// a failure (a full disk, a file system without no-replace renames, a crash at any
// call) on demand, or to record the order of the calls.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace kestrune {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* into, size_t count);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  // fallocate with mode 0: the blocks of the range are reserved on the disk.
  int (*fallocate)(int fd, off_t offset, off_t length);
  int (*fdatasync)(int fd);
  // sync_file_range(SYNC_FILE_RANGE_WRITE): starts writing a range to the disk, without
  // waiting for it; the later flush then has less left to wait for.
  int (*start_writeback)(int fd, off_t offset, off_t length);
  int (*fsync)(int fd);
  // syncfs: everything written to the file system that holds the open file.
  int (*sync_file_system)(int fd);
  // fcntl(fd, F_SETLK, lock): an advisory record lock, never waiting.
  int (*set_lock)(int fd, struct flock* lock);
  // flock(fd, LOCK_EX | LOCK_NB): a whole-file lock of one open file, never waiting.
  int (*lock_exclusive)(int fd);
  int (*fstat)(int fd, struct stat* into);
  int (*fchmod)(int fd, mode_t mode);
  int (*stat)(const char* path, struct stat* into);
  // access(path, W_OK): whether this process may change what the path holds.
  int (*may_write)(const char* path);
  // statx with STATX_MNT_ID: the mount that holds the path; 0 when not known.
  int (*mount_of)(const char* path, unsigned long long* mount);
  int (*unlink)(const char* path);
  // renameat2 with RENAME_NOREPLACE.
  int (*rename_noreplace)(const char* from, const char* to);
  // rename: replaces what bears the new name, in one step.
  int (*rename_replace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  // Gives an open file without a name (O_TMPFILE) the name `to`, never replacing.
  int (*link_open_file)(int fd, const char* to);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
};

// The calls of the running system.
const SystemCalls& posix_system_calls();

}  // namespace kestrune
