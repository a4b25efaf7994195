// What a file looked like when the run read it, to tell later whether another program
// has changed it since: which file it is (device and inode), its size, and its times
// to the nanosecond. Writing a file moves its modification time; giving it another
// name, owner or mode moves its change time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "posix/system_calls.h"

namespace kestrune {

struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool symlink = false;
};

FileState state_from(const struct stat& st);
// Of an open file; of a name, a symbolic link not followed; of a name, followed. Each
// asks the file system for what it holds now, past any attributes the kernel cached.
std::optional<FileState> state_of(const HostCalls& calls, int fd);
std::optional<FileState> state_at(const HostCalls& calls, const std::string& path);
std::optional<FileState> state_led_to(const HostCalls& calls, const std::string& path);

bool same_file(const FileState& a, const FileState& b);
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// The same file with the same bytes: moving a file to another name moves its change
// time, not these.
bool same_bytes(const FileState& a, const FileState& b);
// The same file, untouched.
bool unchanged(const FileState& a, const FileState& b);

// Where the file was last written within the current tick of the clock that file
// times come from, waits until that tick has passed (a few milliseconds at most): a
// write made after the state was taken then always moves the modification time.
// Whether it waited.
bool wait_past_the_tick(const HostCalls& calls, const FileState& state);

}  // namespace kestrune
