/*
 * Gathers the POSIX file calls into one table of function pointers that is built once and shared
 * by every caller.
 */
#include "platform/system_calls.h"

#include <stdio.h>
#include <unistd.h>

namespace kestrune {

namespace {

// open and fcntl are variadic, so these wrappers give them a fixed signature.
int open_file(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int set_lock(int fd, struct flock* lock) {
  return ::fcntl(fd, F_SETLK, lock);
}
int stat_path(const char* path, struct stat* into) {
  return ::stat(path, into);
}
// Fails when the new name exists, where plain rename would replace it.
int rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

}  // namespace

const SystemCalls& posix_system_calls() {
  // The entries go by position and must keep the order of the fields.
  static const SystemCalls calls{
      open_file, ::close,  ::read,           ::write, ::lseek,   ::ftruncate, set_lock,
      stat_path, ::unlink, rename_noreplace, ::link,  ::opendir, ::readdir,   ::closedir,
  };
  return calls;
}

}  // namespace kestrune
