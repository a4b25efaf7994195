// The one double of the host's system-call table, in two uses: every call told to a
// hook by its name before it is made (for tests that count the calls of a run, cut
// the run off at one of them, or make it fail), and a script in front of the real
// calls that makes the host's units meet, on demand, what the machine does not give
// when asked (a full disk, a file system that cannot rename without replacing or hold
// a file without a name, a lock held elsewhere, a failing flush), and reads the order
// in which a new file is flushed, named and its folder flushed. The scripted calls are
// plain functions, so their script is one global; each test sets the parts it needs.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_platform.h"
#include "posix/system_calls.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune::test {

using SystemCallHook = void (*)(std::string_view call);

// Every call of the table passes the hook, then is made for real. One hook at a time.
SystemCalls hooked_system_calls(SystemCallHook hook);

// The clock of file times a day ahead: no file or folder just written waits for the
// clock's tick, so that every run of a board makes the same calls. For a table's
// coarse_clock.
int clock_a_day_ahead(timespec* now, timespec* tick);

// An errno that the call fails with instead of being made, or 0 to make it.
using FailingHook = int (*)(std::string_view call);
// Every call of the table asks the hook whether it fails. One hook at a time.
SystemCalls failing_system_calls(FailingHook hook);

// The script.

struct Script {
  ssize_t write_limit = -1;  // writes take at most this many bytes in all, then...
  int write_errno = 0;       // ...the next one fails with this
  int reserve_errno = 0;     // fallocate fails with this...
  off_t reserve_part = 0;    // ...after reserving this much of the range, as ext4 may
  int rename_errno = 0;      // rename_noreplace fails with this
  int exchange_errno = 0;    // rename_exchange fails with this
  // Leases are taken: a file this process changes while the run reads it would wait
  // for the run's lease to time out, so the script takes none unless told to.
  bool leases = false;
  int lease_errno = 0;  // a lease is refused with this (EAGAIN: a writer has the file open)
  // link makes a copy under the new name, as a file system whose links show other
  // inode numbers seems to.
  bool link_makes_copy = false;
  int unlink_errno = 0;  // the next unlink fails with this
  int link_errno = 0;    // link fails with this
  // What another program does in the moment before or after the next exchange of
  // names, or after the next rename over a name: each is done once.
  std::function<void()> before_exchange;
  std::function<void()> after_exchange;
  std::function<void()> after_rename_over;
  std::function<void()> before_rename;  // before the next rename without replacing
  int lock_errno = 0;                   // set_lock fails with this
  int hold_errno = 0;                   // lock_exclusive (flock) fails with this
  // Where set, lock_exclusive of a descriptor fails with what this gives for its path
  // (0: it is made).
  std::function<int(const std::string& path)> hold_refused;
  // Told of every pause the run makes, with its length.
  std::function<void(long nanoseconds)> at_every_pause;
  bool instant_pauses = false;        // pause_for returns at once
  std::function<void()> at_pause;     // what another program does as the run next pauses
  int datasync_errno = 0;             // fdatasync fails with this
  int folder_fsync_errno = 0;         // fsync of a folder fails with this
  int unnamed_errno = 0;              // an open with O_TMPFILE fails with this
  int may_write_errno = 0;            // may_write answers no with this
  bool folder_types_unknown = false;  // readdir gives no entry's type (DT_UNKNOWN)
  std::string stat_fails_for;         // stat and lstat of a path ending so fail...
  int stat_errno = 0;                 // ...with this
  // At the next fdatasync: another program appends to this file, as an upload
  // processor does, and the flush fails once with datasync_errno.
  std::string appended_before_datasync;
  std::string bytes_appended_before_datasync;
  // Before a rename over a name: another run reads this board's root folder.
  std::string other_run_reads_before_rename_over;
  int writes = 0;
  std::vector<std::string> log;  // the calls that give names, flush or create
};
inline Script g_script;

namespace scripted {

inline const SystemCalls& real() {
  return posix_system_calls();
}
inline int fail_with(int error_number) {
  errno = error_number;
  return -1;
}

inline ssize_t write(int fd, const void* bytes, size_t count) {
  ++g_script.writes;
  if (g_script.write_limit == 0) return fail_with(g_script.write_errno);
  if (g_script.write_limit > 0 && static_cast<size_t>(g_script.write_limit) < count) {
    count = static_cast<size_t>(g_script.write_limit);
  }
  const ssize_t n = real().write(fd, bytes, count);
  if (g_script.write_limit > 0) g_script.write_limit -= n;
  return n;
}
inline int reserve(int fd, off_t offset, off_t length) {
  if (g_script.reserve_errno != 0) {
    if (g_script.reserve_part > 0) real().fallocate(fd, offset, g_script.reserve_part);
    return fail_with(g_script.reserve_errno);
  }
  return real().fallocate(fd, offset, length);
}
inline int open(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    g_script.log.push_back("open unnamed");
    if (g_script.unnamed_errno != 0) return fail_with(g_script.unnamed_errno);
  } else if ((flags & O_CREAT) != 0) {
    g_script.log.push_back("create");
  }
  return real().open(path, flags, mode);
}
inline int rename_noreplace(const char* from, const char* to) {
  g_script.log.push_back("rename");
  if (const auto meanwhile = std::exchange(g_script.before_rename, {})) meanwhile();
  if (g_script.rename_errno != 0) return fail_with(g_script.rename_errno);
  return real().rename_noreplace(from, to);
}
inline int set_lease(int fd, int type) {
  if (g_script.lease_errno != 0 && type != F_UNLCK) return fail_with(g_script.lease_errno);
  if (!g_script.leases) return fail_with(EINVAL);
  return real().set_lease(fd, type);
}
inline int rename_exchange(const char* from, const char* to) {
  g_script.log.push_back("exchange");
  if (g_script.exchange_errno != 0) return fail_with(g_script.exchange_errno);
  if (const auto before = std::exchange(g_script.before_exchange, {})) before();
  const int exchanged = real().rename_exchange(from, to);
  if (const auto after = std::exchange(g_script.after_exchange, {})) after();
  return exchanged;
}
inline int may_write(const char* path) {
  if (g_script.may_write_errno != 0) return fail_with(g_script.may_write_errno);
  return real().may_write(path);
}
inline int rename_replace(const char* from, const char* to) {
  g_script.log.push_back("rename over");
  if (const std::string& board = g_script.other_run_reads_before_rename_over; !board.empty()) {
    HostPlatform other({{'C', board}}, board, posix_system_calls());
    DirectorySearch search;
    other.find_first("C:\\*.*", search);
  }
  const int renamed = real().rename_replace(from, to);
  if (const auto after = std::exchange(g_script.after_rename_over, {})) after();
  return renamed;
}
inline int link(const char* from, const char* to) {
  g_script.log.push_back("link");
  if (g_script.link_errno != 0) return fail_with(g_script.link_errno);
  if (g_script.link_makes_copy) {
    struct stat st {};
    if (real().link_stat(to, &st) == 0) return fail_with(EEXIST);
    TempFolder::write_path(to, TempFolder::read_path(from));
    return 0;
  }
  return real().link(from, to);
}
inline int link_open_file(int fd, const char* to) {
  g_script.log.push_back("link open file");
  return real().link_open_file(fd, to);
}
inline int unlink(const char* path) {
  g_script.log.push_back("unlink");
  if (g_script.unlink_errno != 0) {
    const int error_number = g_script.unlink_errno;
    g_script.unlink_errno = 0;  // once: the clean-up after it must work
    return fail_with(error_number);
  }
  return real().unlink(path);
}
inline dirent* readdir(DIR* dir) {
  dirent* entry = real().readdir(dir);
  if (entry != nullptr && g_script.folder_types_unknown) entry->d_type = DT_UNKNOWN;
  return entry;
}
inline bool stat_fails(const char* path) {
  const std::string_view p(path);
  const std::string& tail = g_script.stat_fails_for;
  return g_script.stat_errno != 0 && p.size() >= tail.size() &&
         p.substr(p.size() - tail.size()) == tail;
}
inline int stat(const char* path, struct stat* into) {
  return stat_fails(path) ? fail_with(g_script.stat_errno) : real().stat(path, into);
}
inline int link_stat(const char* path, struct stat* into) {
  return stat_fails(path) ? fail_with(g_script.stat_errno) : real().link_stat(path, into);
}
inline int stat_now(const char* path, int follow, struct stat* into) {
  return stat_fails(path) ? fail_with(g_script.stat_errno) : real().stat_now(path, follow, into);
}
inline int lock_exclusive(int fd) {
  if (g_script.hold_errno != 0) return fail_with(g_script.hold_errno);
  if (g_script.hold_refused) {
    char path[4096] = {};
    const std::string self = descriptor_path(fd);
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
    if (const int refused =
            g_script.hold_refused(std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0));
        refused != 0)
      return fail_with(refused);
  }
  return real().lock_exclusive(fd);
}
inline int pause_for(long nanoseconds) {
  if (const auto meanwhile = std::exchange(g_script.at_pause, {})) meanwhile();
  if (g_script.at_every_pause) g_script.at_every_pause(nanoseconds);
  return g_script.instant_pauses ? 0 : real().pause_for(nanoseconds);
}
inline int set_lock(int fd, struct flock* lock) {
  if (g_script.lock_errno != 0) return fail_with(g_script.lock_errno);
  return real().set_lock(fd, lock);
}
inline int datasync(int fd) {
  g_script.log.push_back("fdatasync");
  if (!g_script.appended_before_datasync.empty()) {
    // Once, and the flush fails once: what follows works.
    const std::string path = std::exchange(g_script.appended_before_datasync, {});
    TempFolder::write_path(path,
                           TempFolder::read_path(path) + g_script.bytes_appended_before_datasync);
    return fail_with(std::exchange(g_script.datasync_errno, 0));
  }
  if (g_script.datasync_errno != 0) return fail_with(g_script.datasync_errno);
  return real().fdatasync(fd);
}
inline int fsync(int fd) {
  struct stat st {};
  const bool folder = real().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  g_script.log.push_back(folder ? "fsync folder" : "fsync file");
  if (folder && g_script.folder_fsync_errno != 0) return fail_with(g_script.folder_fsync_errno);
  return real().fsync(fd);
}
inline int sync_file_system(int fd) {
  g_script.log.push_back("syncfs");
  return real().sync_file_system(fd);
}

}  // namespace scripted

// The real calls with the script in front of those it knows; the script starts empty.
inline SystemCalls scripted_system_calls() {
  g_script = {};
  SystemCalls calls = posix_system_calls();
  calls.open = scripted::open;
  calls.write = scripted::write;
  calls.fallocate = scripted::reserve;
  calls.rename_noreplace = scripted::rename_noreplace;
  calls.rename_replace = scripted::rename_replace;
  calls.rename_exchange = scripted::rename_exchange;
  calls.set_lease = scripted::set_lease;
  calls.may_write = scripted::may_write;
  calls.link = scripted::link;
  calls.link_open_file = scripted::link_open_file;
  calls.unlink = scripted::unlink;
  calls.set_lock = scripted::set_lock;
  calls.lock_exclusive = scripted::lock_exclusive;
  calls.pause_for = scripted::pause_for;
  calls.readdir = scripted::readdir;
  calls.stat = scripted::stat;
  calls.link_stat = scripted::link_stat;
  calls.stat_now = scripted::stat_now;
  calls.fdatasync = scripted::datasync;
  calls.fsync = scripted::fsync;
  calls.sync_file_system = scripted::sync_file_system;
  return calls;
}

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A board mapped as drive C on a host that makes the scripted calls.
struct ScriptedBoard {
  TempFolder board;
  SystemCalls calls = scripted_system_calls();
  HostPlatform host{{{'C', board.path().string()}}, board.path().string(), calls};

  // Writes the bytes through a new file of that name and closes it.
  PlatformStatus write_file(const char* full_name, const std::string& bytes) {
    const auto created = host.create_file(full_name);
    if (!created.ok()) return created.status;
    const auto written = host.write(created.value, bytes_of(bytes));
    if (!written.ok()) return written.status;
    return host.close(created.value);
  }
};

}  // namespace kestrune::test
