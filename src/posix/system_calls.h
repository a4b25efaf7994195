// The POSIX calls the host makes, as a table of functions: the host uses the real
// ones, and a test can put its own in place of any of them to make the host meet a
// failure (a full disk, a file system without no-replace renames, a crash at any
// call) on demand, or to record the order of the calls. No POSIX call of the program
// is made anywhere else.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "posix/errno_table.h"

struct termios;
struct timespec;
struct tm;

namespace kestrune {

// What a new file made in a folder takes from the folder.
struct FolderInheritance {
  unsigned long long mount = 0;  // the mount that holds the folder; 0 when not known
  bool takes_group = false;      // the folder's setgid bit: new files take its group...
  gid_t group = 0;               // ...this one
  unsigned project = 0;          // the folder's project id (project quotas)
  bool default_acl = false;      // the folder gives new files an access ACL
  bool operator==(const FolderInheritance&) const = default;
};

// What a watch of a file told since it was last asked (SystemCalls::file_events).
struct FileEvents {
  int opens = 0;         // the file was opened, to read or to write
  int writes = 0;        // written to, or cut
  int write_closes = 0;  // closed where it was open to write
  int other_closes = 0;  // closed where it was open to read only
};

// One event of a group of watches (SystemCalls::file_events): the watch it is of (-1:
// events were lost), and what it tells.
struct WatchEvent {
  int watch = -1;
  FileEvents told;
};

struct SystemCalls {
  // Files.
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
  // flock(fd, LOCK_SH | LOCK_NB): the same lock, shared with others that hold it so.
  int (*lock_shared)(int fd);
  // flock(fd, LOCK_UN): lets the whole-file lock of the open file go.
  int (*unlock)(int fd);
  int (*fstat)(int fd, struct stat* into);
  // statx with AT_STATX_FORCE_SYNC: what the file system holds now, not what the
  // kernel has cached of it (FUSE, network file systems). Of an open file; of a path,
  // a symbolic link followed where `follow` is nonzero.
  int (*fstat_now)(int fd, struct stat* into);
  int (*stat_now)(const char* path, int follow, struct stat* into);
  // pread: bytes from a place in the file, the file position left as it is.
  ssize_t (*read_at)(int fd, void* into, size_t count, off_t offset);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  // fgetxattr and fsetxattr: an extended attribute of the open file (an ACL).
  ssize_t (*get_file_xattr)(int fd, const char* name, void* into, size_t size);
  int (*set_file_xattr)(int fd, const char* name, const void* value, size_t size);
  // fcntl(fd, F_SETLEASE, type): a lease on a file open for reading (F_RDLCK), or
  // none (F_UNLCK). Another process's open for writing breaks it.
  int (*set_lease)(int fd, int type);
  // fcntl(fd, F_GETLEASE): F_RDLCK while the lease holds, F_UNLCK once it is broken.
  int (*get_lease)(int fd);
  // inotify: a descriptor for watches of files (inotify_init1); -1 where none.
  int (*open_watches)();
  // A watch, in `watches`, of the opens, writes and closes of the file (the one `path`
  // names, a link followed) by any process from now on; -1 where none, EEXIST where
  // `watches` already watches that file.
  int (*watch_file)(int watches, const char* path);
  // Ends the watch (inotify_rm_watch): unlike the closing of `watches`, it does not
  // wait for the kernel to retire the watch.
  int (*unwatch_file)(int watches, int watch);
  // The events of `watches` waiting, up to `most`, each with its watch, into `into`:
  // how many (0 where none waits); -1 on failure. A queue that overflowed is told as
  // an event of watch -1.
  int (*file_events)(int watches, WatchEvent* into, int most);
  // fcntl(fd, F_GETFD): the descriptor's flags; -1 when the descriptor is not open.
  int (*descriptor_flags)(int fd);
  // dup2: makes `to` a copy of `from`.
  int (*duplicate_to)(int from, int to);

  // Names and folders.
  int (*stat)(const char* path, struct stat* into);
  // lstat: the path itself, a symbolic link not followed.
  int (*link_stat)(const char* path, struct stat* into);
  // readlink: what a symbolic link holds, into `into`; the count of bytes, or -1.
  ssize_t (*read_link)(const char* path, char* into, size_t size);
  // access(path, W_OK): whether this process may change what the path holds.
  int (*may_write)(const char* path);
  // faccessat(AT_EACCESS): whether the user the process runs as may use the path so
  // (R_OK, W_OK, X_OK); EROFS where the file system is mounted read-only.
  int (*access_as_user)(const char* path, int mode);
  // What a file made in the folder would take from it: statx for the mount, the
  // setgid bit and the group, getxattr for a default ACL, FS_IOC_FSGETXATTR for the
  // project id.
  int (*inheritance_of)(const char* folder, FolderInheritance* into);
  int (*unlink)(const char* path);
  // renameat2 with RENAME_NOREPLACE.
  int (*rename_noreplace)(const char* from, const char* to);
  // renameat2 with RENAME_EXCHANGE: the two names swap their files in one step.
  int (*rename_exchange)(const char* from, const char* to);
  // rename: replaces what bears the new name, in one step.
  int (*rename_replace)(const char* from, const char* to);
  // link: a symbolic link is linked itself, not what it leads to.
  int (*link)(const char* from, const char* to);
  // statx: 1 when the path (a link not followed) is the root of a mount, such as a
  // file bind-mounted onto it; 0 when not.
  int (*is_mount_root)(const char* path);
  // statx: 1 when the file the path names (a link not followed) is immutable or
  // append-only (chattr +i, +a), which no one may rename or remove; 0 when not.
  int (*is_unchangeable)(const char* path);
  // Gives an open file without a name (O_TMPFILE) the name `to`, never replacing.
  int (*link_open_file)(int fd, const char* to);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  // realpath: the path with every link and `.` or `..` resolved, into `resolved`
  // (PATH_MAX bytes); null on failure.
  char* (*real_path)(const char* path, char* resolved);
  // getcwd: the working directory; null on failure.
  char* (*working_directory)(char* into, size_t size);

  // The process.
  // clock_gettime and clock_getres of CLOCK_REALTIME_COARSE: the clock that file times
  // come from, and the length of its tick.
  int (*coarse_clock)(timespec* now, timespec* tick);
  // localtime_r: the local date and time of a moment; null on failure.
  tm* (*local_time)(const time_t* moment, tm* into);
  // nanosleep: waits that long, or less where a signal comes.
  int (*pause_for)(long nanoseconds);
  // getenv: the value of an environment variable, or null.
  char* (*environment)(const char* name);
  pid_t (*process_id)();
  // geteuid: the user the process acts as.
  uid_t (*effective_user)();
  // getpwuid_r: the name of a user, into `into`; 0 where it has one.
  int (*user_name)(uid_t user, char* into, size_t size);
  // signal(signal_number, SIG_IGN): the signal no longer ends the process.
  int (*ignore_signal)(int signal_number);
  // sigaction of the signal's action: 1 when it is ignored (SIG_IGN), 0 when not.
  int (*signal_ignored)(int signal_number);
  // sigaction without SA_RESTART: the handler runs when the signal comes.
  int (*catch_signal)(int signal_number, void (*handler)(int));
  // signal(signal_number, SIG_DFL), then raise: ends the process as the signal would.
  int (*end_by_signal)(int signal_number);

  // Terminals.
  // isatty: 1 when the descriptor is a terminal.
  int (*is_terminal)(int fd);
  int (*get_terminal_mode)(int fd, termios* into);
  // tcsetattr(TCSANOW).
  int (*set_terminal_mode)(int fd, const termios* mode);
  // tcflush(TCIFLUSH): the keys typed and not read yet are dropped.
  int (*discard_typed_input)(int fd);
  // poll for input: 1 when a key (or the end of input) can be read, 0 when `milliseconds`
  // passed without one.
  int (*wait_for_input)(int fd, int milliseconds);
  // nl_langinfo(CODESET) of the locale the environment names.
  const char* (*locale_codeset)();

  // Memory.
  // mmap of `length` bytes of fresh private memory; nullptr when it cannot be had.
  void* (*map_memory)(size_t length);
  int (*unmap_memory)(void* block, size_t length);
  // mmap, read-only, of `length` bytes at `at` (null: where the system chooses) with
  // these MAP_ flags, of the file `fd` (-1: of zeros); nullptr when they cannot be had.
  void* (*map_pages)(void* at, size_t length, int flags, int fd);
  // sysconf(_SC_PAGESIZE).
  long (*page_size)();
  // sigaction: how a signal is taken from now on, and how it was taken before.
  int (*signal_action)(int signal_number, const struct sigaction* action, struct sigaction* before);
  // raise: the signal is sent to this process.
  int (*raise_signal)(int signal_number);

  // Libraries loaded while the process runs.
  // dlopen(RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) of a library by its file name: null on
  // failure. Once loaded it stays mapped until the process ends: its unloading, with
  // the libraries it needs, would only lengthen the end of a process that ends anyway.
  void* (*open_library)(const char* name);
  // dlsym: the address of a function of the library, or null.
  void* (*library_symbol)(void* library, const char* name);
  // dlclose: the library is let go (and stays mapped: RTLD_NODELETE).
  int (*close_library)(void* library);
  // dlerror: what the last of the three calls above failed of, or null.
  const char* (*library_error)();
};

// The calls of the running system.
const SystemCalls& posix_system_calls();

// The path by which the process reaches the file or folder open as `fd`, whatever
// bears its name now (/proc/self/fd/N).
inline std::string descriptor_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The folder the run holds open while it handles an area (its lock is on it), and the
// path that reaches it through its descriptor.
struct HeldFolderPath {
  std::string path;     // as the run resolved it at the start of the area
  std::string through;  // /proc/self/fd/N: the folder held, wherever it is now
};

// The calls of a table as the host makes them: each one that a signal interrupted
// before it was done (EINTR) is made again, here and nowhere else. A close is never
// made again: the descriptor is gone all the same. A path that names the held folder
// or a name in it is reached through the folder's descriptor, never resolved again:
// a folder swapped for a link to another one in the meantime moves nothing elsewhere.
class HostCalls {
  const SystemCalls* t_;
  const HeldFolderPath* held_ = nullptr;

  // The path, or where it names the held folder or a name below it, the same reached
  // through the folder's descriptor (kept in `storage`).
  const char* through_held_folder(const char* path, std::string& storage) const {
    if (held_ == nullptr || held_->through.empty() || path == nullptr) return path;
    const std::string& folder = held_->path;
    if (std::strncmp(path, folder.c_str(), folder.size()) != 0) return path;
    const char after = path[folder.size()];
    if (after != '\0' && after != '/') return path;
    storage = held_->through + (path + folder.size());
    return storage.c_str();
  }
  template <class A>
  A through_held_folder(A argument, std::string&) const {
    return argument;
  }

  // Makes the call until it is not interrupted. errno is cleared first, so that a
  // call that gives null without failing (the end of a folder) leaves it 0.
  template <class Call, class... A>
  auto again(Call SystemCalls::*call, A... given) const {
    return again_with(call, std::index_sequence_for<A...>{}, given...);
  }
  template <class Call, std::size_t... I, class... A>
  auto again_with(Call SystemCalls::*call, std::index_sequence<I...>, A... given) const {
    std::array<std::string, sizeof...(A) + 1> storage;  // for each path rewritten
    const std::tuple<A...> args{through_held_folder(given, storage[I])...};
    for (;;) {
      errno = 0;
      const auto result = std::apply([&](auto... a) { return (t_->*call)(a...); }, args);
      bool failed;
      if constexpr (std::is_pointer_v<decltype(result)>) {
        failed = result == nullptr;
      } else {
        failed = result < 0;
      }
      if (!failed || !was_interrupted(errno)) return result;
    }
  }

 public:
  // Any table is taken as the host makes its calls; `held`, where given, is the folder
  // the run holds, kept current by its owner.
  HostCalls(const SystemCalls& table, const HeldFolderPath* held = nullptr)
      : t_(&table), held_(held) {}
  const SystemCalls& table() const { return *t_; }

  int open(const char* path, int flags, mode_t mode) const {
    return again(&SystemCalls::open, path, flags, mode);
  }
  int close(int fd) const { return t_->close(fd); }
  ssize_t read(int fd, void* into, size_t count) const {
    return again(&SystemCalls::read, fd, into, count);
  }
  ssize_t write(int fd, const void* bytes, size_t count) const {
    return again(&SystemCalls::write, fd, bytes, count);
  }
  off_t lseek(int fd, off_t offset, int whence) const { return t_->lseek(fd, offset, whence); }
  int ftruncate(int fd, off_t length) const { return again(&SystemCalls::ftruncate, fd, length); }
  int fallocate(int fd, off_t offset, off_t length) const {
    return again(&SystemCalls::fallocate, fd, offset, length);
  }
  int fdatasync(int fd) const { return again(&SystemCalls::fdatasync, fd); }
  int start_writeback(int fd, off_t offset, off_t length) const {
    return again(&SystemCalls::start_writeback, fd, offset, length);
  }
  int fsync(int fd) const { return again(&SystemCalls::fsync, fd); }
  int sync_file_system(int fd) const { return again(&SystemCalls::sync_file_system, fd); }
  int set_lock(int fd, struct flock* lock) const { return again(&SystemCalls::set_lock, fd, lock); }
  int lock_exclusive(int fd) const { return again(&SystemCalls::lock_exclusive, fd); }
  int lock_shared(int fd) const { return again(&SystemCalls::lock_shared, fd); }
  int unlock(int fd) const { return again(&SystemCalls::unlock, fd); }
  int fstat(int fd, struct stat* into) const { return again(&SystemCalls::fstat, fd, into); }
  int fstat_now(int fd, struct stat* into) const {
    return again(&SystemCalls::fstat_now, fd, into);
  }
  int stat_now(const char* path, int follow, struct stat* into) const {
    return again(&SystemCalls::stat_now, path, follow, into);
  }
  ssize_t read_at(int fd, void* into, size_t count, off_t offset) const {
    return again(&SystemCalls::read_at, fd, into, count, offset);
  }
  int fchmod(int fd, mode_t mode) const { return again(&SystemCalls::fchmod, fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) const {
    return again(&SystemCalls::fchown, fd, owner, group);
  }
  ssize_t get_file_xattr(int fd, const char* name, void* into, size_t size) const {
    return again(&SystemCalls::get_file_xattr, fd, name, into, size);
  }
  int set_file_xattr(int fd, const char* name, const void* value, size_t size) const {
    return again(&SystemCalls::set_file_xattr, fd, name, value, size);
  }
  int set_lease(int fd, int type) const { return again(&SystemCalls::set_lease, fd, type); }
  int get_lease(int fd) const { return again(&SystemCalls::get_lease, fd); }
  int open_watches() const { return again(&SystemCalls::open_watches); }
  int watch_file(int watches, const char* path) const {
    return again(&SystemCalls::watch_file, watches, path);
  }
  int unwatch_file(int watches, int watch) const {
    return again(&SystemCalls::unwatch_file, watches, watch);
  }
  int file_events(int watches, WatchEvent* into, int most) const {
    return again(&SystemCalls::file_events, watches, into, most);
  }
  int descriptor_flags(int fd) const { return t_->descriptor_flags(fd); }
  int duplicate_to(int from, int to) const { return again(&SystemCalls::duplicate_to, from, to); }
  int stat(const char* path, struct stat* into) const {
    return again(&SystemCalls::stat, path, into);
  }
  int link_stat(const char* path, struct stat* into) const {
    return again(&SystemCalls::link_stat, path, into);
  }
  ssize_t read_link(const char* path, char* into, size_t size) const {
    return again(&SystemCalls::read_link, path, into, size);
  }
  int may_write(const char* path) const { return again(&SystemCalls::may_write, path); }
  int access_as_user(const char* path, int mode) const {
    return again(&SystemCalls::access_as_user, path, mode);
  }
  int inheritance_of(const char* folder, FolderInheritance* into) const {
    return again(&SystemCalls::inheritance_of, folder, into);
  }
  int unlink(const char* path) const { return again(&SystemCalls::unlink, path); }
  int rename_noreplace(const char* from, const char* to) const {
    return again(&SystemCalls::rename_noreplace, from, to);
  }
  int rename_replace(const char* from, const char* to) const {
    return again(&SystemCalls::rename_replace, from, to);
  }
  int rename_exchange(const char* from, const char* to) const {
    return again(&SystemCalls::rename_exchange, from, to);
  }
  int link(const char* from, const char* to) const { return again(&SystemCalls::link, from, to); }
  int is_mount_root(const char* path) const { return again(&SystemCalls::is_mount_root, path); }
  int is_unchangeable(const char* path) const { return again(&SystemCalls::is_unchangeable, path); }
  int link_open_file(int fd, const char* to) const {
    return again(&SystemCalls::link_open_file, fd, to);
  }
  DIR* opendir(const char* path) const { return again(&SystemCalls::opendir, path); }
  // Null at the end of the folder with errno 0, or on failure with errno set.
  dirent* readdir(DIR* dir) const { return again(&SystemCalls::readdir, dir); }
  int closedir(DIR* dir) const { return t_->closedir(dir); }
  char* real_path(const char* path, char* resolved) const {
    return again(&SystemCalls::real_path, path, resolved);
  }
  char* working_directory(char* into, size_t size) const {
    return t_->working_directory(into, size);
  }
  char* environment(const char* name) const { return t_->environment(name); }
  pid_t process_id() const { return t_->process_id(); }
  uid_t effective_user() const { return t_->effective_user(); }
  int user_name(uid_t user, char* into, size_t size) const {
    return t_->user_name(user, into, size);
  }
  int coarse_clock(timespec* now, timespec* tick) const { return t_->coarse_clock(now, tick); }
  tm* local_time(const time_t* moment, tm* into) const { return t_->local_time(moment, into); }
  int pause_for(long nanoseconds) const { return t_->pause_for(nanoseconds); }
  int ignore_signal(int signal_number) const { return t_->ignore_signal(signal_number); }
  int is_terminal(int fd) const { return t_->is_terminal(fd); }
  int get_terminal_mode(int fd, termios* into) const {
    return again(&SystemCalls::get_terminal_mode, fd, into);
  }
  int set_terminal_mode(int fd, const termios* mode) const {
    return again(&SystemCalls::set_terminal_mode, fd, mode);
  }
  int discard_typed_input(int fd) const { return again(&SystemCalls::discard_typed_input, fd); }
  // Not made again: an interrupted wait tells its caller to look at why.
  int wait_for_input(int fd, int milliseconds) const {
    return t_->wait_for_input(fd, milliseconds);
  }
  const char* locale_codeset() const { return t_->locale_codeset(); }
  void* map_memory(size_t length) const { return again(&SystemCalls::map_memory, length); }
  int unmap_memory(void* block, size_t length) const {
    return again(&SystemCalls::unmap_memory, block, length);
  }
  void* map_pages(void* at, size_t length, int flags, int fd) const {
    return again(&SystemCalls::map_pages, at, length, flags, fd);
  }
  long page_size() const { return t_->page_size(); }
  int signal_action(int signal_number, const struct sigaction* action,
                    struct sigaction* before) const {
    return t_->signal_action(signal_number, action, before);
  }
  int raise_signal(int signal_number) const { return t_->raise_signal(signal_number); }
  void* open_library(const char* name) const { return t_->open_library(name); }
  void* library_symbol(void* library, const char* name) const {
    return t_->library_symbol(library, name);
  }
  int close_library(void* library) const { return t_->close_library(library); }
  const char* library_error() const { return t_->library_error(); }
};

}  // namespace kestrune
