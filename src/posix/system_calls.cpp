#include "posix/system_calls.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace kestrune {

namespace {

// A name that HostCalls reaches through a descriptor, as it spells every name in the
// folder the run holds: /proc/self/fd/N/NAME, or /proc/self/fd/N for what N has open.
// The calls below make such a name relative to descriptor N (the *at calls): the same
// file, without the proc file system's lookups that the path costs (a few
// microseconds a call, tens of calls an area). Where N itself is named, only a call
// that follows the link to what N has open can be made on N; the others take the path.
struct Place {
  int at = AT_FDCWD;
  const char* name = nullptr;  // "" where the path names descriptor N itself
  bool through_descriptor() const { return at != AT_FDCWD; }
  bool names_descriptor() const { return through_descriptor() && *name == '\0'; }
  bool names_within() const { return through_descriptor() && *name != '\0'; }
};
Place place_of(const char* path) {
  static constexpr char kPrefix[] = "/proc/self/fd/";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  const Place as_given{AT_FDCWD, path};
  if (path == nullptr || std::strncmp(path, kPrefix, kPrefixLength) != 0) return as_given;
  const char* at = path + kPrefixLength;
  // As the proc file system reads a descriptor's number: digits, no leading zero.
  if (*at < '0' || *at > '9' || (at[0] == '0' && at[1] >= '0' && at[1] <= '9')) return as_given;
  long fd = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    fd = fd * 10 + (*at - '0');
    if (fd > INT_MAX) return as_given;
  }
  if (*at == '\0') return {static_cast<int>(fd), at};
  if (*at != '/') return as_given;
  while (*at == '/')
    ++at;
  // "N/" asks for a folder, which no call made on N itself asks: the path.
  if (*at == '\0') return as_given;
  return {static_cast<int>(fd), at};
}
// A number that no descriptor has is no name in /proc/self/fd: a call through it fails
// as the path would have (ENOENT), not with the *at call's EBADF.
template <class Result>
Result as_by_path(Result result, const Place& place, const Place& other = {}) {
  if (result < 0 && errno == EBADF && (place.through_descriptor() || other.through_descriptor())) {
    errno = ENOENT;
  }
  return result;
}
// Flags for a stat of the place: AT_EMPTY_PATH where it is the descriptor itself.
int place_flags(const Place& place) {
  return place.names_descriptor() ? AT_EMPTY_PATH : 0;
}

// The descriptor itself is opened again through its path: "." relative to it would be
// looked up, which a folder that may be read but not searched refuses.
int open_file(const char* path, int flags, mode_t mode) {
  const Place place = place_of(path);
  if (place.names_within()) return as_by_path(::openat(place.at, place.name, flags, mode), place);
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
int unlock(int fd) {
  return ::flock(fd, LOCK_UN);
}
int lock_shared(int fd) {
  return ::flock(fd, LOCK_SH | LOCK_NB);
}
int descriptor_flags(int fd) {
  return ::fcntl(fd, F_GETFD);
}
int stat_path(const char* path, struct stat* into) {
  const Place place = place_of(path);
  return as_by_path(::fstatat(place.at, place.name, into, place_flags(place)), place);
}
// The fields of a statx that the host reads of a struct stat.
void stat_from_statx(const struct statx& x, struct stat* into) {
  *into = {};
  into->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  into->st_ino = x.stx_ino;
  into->st_mode = x.stx_mode;
  into->st_nlink = x.stx_nlink;
  into->st_uid = x.stx_uid;
  into->st_gid = x.stx_gid;
  into->st_size = static_cast<off_t>(x.stx_size);
  into->st_mtim = {static_cast<time_t>(x.stx_mtime.tv_sec), x.stx_mtime.tv_nsec};
  into->st_ctim = {static_cast<time_t>(x.stx_ctime.tv_sec), x.stx_ctime.tv_nsec};
  into->st_atim = {static_cast<time_t>(x.stx_atime.tv_sec), x.stx_atime.tv_nsec};
}
int statx_now(int fd, const char* path, int flags, struct stat* into) {
  struct statx x {};
  if (::statx(fd, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0) return -1;
  stat_from_statx(x, into);
  return 0;
}
int fstat_now(int fd, struct stat* into) {
  return statx_now(fd, "", AT_EMPTY_PATH, into);
}
int stat_now(const char* path, int follow, struct stat* into) {
  const Place place = place_of(path);
  if (follow != 0) {
    return as_by_path(statx_now(place.at, place.name, place_flags(place), into), place);
  }
  if (place.names_within()) {
    return as_by_path(statx_now(place.at, place.name, AT_SYMLINK_NOFOLLOW, into), place);
  }
  return statx_now(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, into);
}
int link_stat(const char* path, struct stat* into) {
  const Place place = place_of(path);
  if (place.names_within()) {
    return as_by_path(::fstatat(place.at, place.name, into, AT_SYMLINK_NOFOLLOW), place);
  }
  return ::lstat(path, into);
}
int may_write(const char* path) {
  const Place place = place_of(path);
  if (place.names_within()) return as_by_path(::faccessat(place.at, place.name, W_OK, 0), place);
  // The descriptor itself where the kernel takes an empty name (faccessat2); where it
  // refuses the call (an old kernel, or a container's filter that answers EPERM for a
  // call it does not know), the path. An immutable file's EPERM comes again from that.
  if (place.names_descriptor()) {
    const int answer = ::faccessat(place.at, "", W_OK, AT_EMPTY_PATH);
    if (answer == 0 || (errno != EINVAL && errno != ENOSYS && errno != EPERM)) {
      return as_by_path(answer, place);
    }
  }
  return ::access(path, W_OK);
}
int access_as_user(const char* path, int mode) {
  const Place place = place_of(path);
  if (place.names_within()) {
    return as_by_path(::faccessat(place.at, place.name, mode, AT_EACCESS), place);
  }
  return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}
int inheritance_of(const char* folder, FolderInheritance* into) {
  const Place place = place_of(folder);
  struct statx st {};
  if (as_by_path(::statx(place.at, place.name, place_flags(place),
                         STATX_MNT_ID | STATX_MODE | STATX_GID, &st),
                 place) != 0) {
    return -1;
  }
  *into = {};
  into->mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
  into->takes_group = (st.stx_mode & S_ISGID) != 0;
  into->group = into->takes_group ? st.stx_gid : 0;
  constexpr const char* kDefaultAcl = "system.posix_acl_default";
  ssize_t acl = -1;
  if (place.names_descriptor()) acl = ::fgetxattr(place.at, kDefaultAcl, nullptr, 0);
  // A descriptor that reads nothing (O_PATH) is asked through its path.
  if (!place.names_descriptor() || (acl < 0 && errno == EBADF)) {
    acl = ::getxattr(folder, kDefaultAcl, nullptr, 0);
  }
  into->default_acl = acl > 0;
  struct fsxattr attributes {};
  // A folder's own descriptor is asked directly; anything else as the open would find it.
  if (place.names_descriptor() && S_ISDIR(st.stx_mode) &&
      ::ioctl(place.at, FS_IOC_FSGETXATTR, &attributes) == 0) {
    into->project = attributes.fsx_projid;
    return 0;
  }
  const int fd = open_file(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) {
    if (::ioctl(fd, FS_IOC_FSGETXATTR, &attributes) == 0) into->project = attributes.fsx_projid;
    ::close(fd);
  }
  return 0;
}
int set_file_xattr(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}
int set_lease(int fd, int type) {
  return ::fcntl(fd, F_SETLEASE, type);
}
int get_lease(int fd) {
  return ::fcntl(fd, F_GETLEASE);
}
int open_watches() {
  return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}
int watch_file(int watches, const char* path) {
  return ::inotify_add_watch(
      watches, path, IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MASK_CREATE);
}
int unwatch_file(int watches, int watch) {
  return ::inotify_rm_watch(watches, watch);
}
int file_events(int watches, WatchEvent* into, int most) {
  // Each event is at least a header long: a buffer of `most` headers never holds more.
  constexpr int kLargest = 256;
  alignas(inotify_event) char buffer[kLargest * sizeof(inotify_event)];
  const auto want = sizeof(inotify_event) * static_cast<std::size_t>(std::min(most, kLargest));
  const ssize_t got = ::read(watches, buffer, want);
  if (got < 0) return errno == EAGAIN ? 0 : -1;
  int count = 0;
  for (ssize_t at = 0; at < got && count < most; ++count) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    WatchEvent& out = into[count];
    out = {};
    out.watch = (event->mask & IN_Q_OVERFLOW) != 0 ? -1 : event->wd;
    if ((event->mask & IN_OPEN) != 0) ++out.told.opens;
    if ((event->mask & IN_MODIFY) != 0) ++out.told.writes;
    if ((event->mask & IN_CLOSE_WRITE) != 0) ++out.told.write_closes;
    if ((event->mask & IN_CLOSE_NOWRITE) != 0) ++out.told.other_closes;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return count;
}
// A place for a call that never follows the link of a descriptor named itself: the
// path as given there.
Place place_within(const char* path) {
  const Place place = place_of(path);
  return place.names_within() ? place : Place{AT_FDCWD, path};
}
int rename_with(const char* from, const char* to, unsigned int flags) {
  const Place old_place = place_within(from);
  const Place new_place = place_within(to);
  return as_by_path(::renameat2(old_place.at, old_place.name, new_place.at, new_place.name, flags),
                    old_place, new_place);
}
int rename_noreplace(const char* from, const char* to) {
  return rename_with(from, to, RENAME_NOREPLACE);
}
int rename_exchange(const char* from, const char* to) {
  return rename_with(from, to, RENAME_EXCHANGE);
}
int statx_unfollowed(const char* path, struct statx* into) {
  const Place place = place_within(path);
  return as_by_path(::statx(place.at, place.name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, into),
                    place);
}
int is_mount_root(const char* path) {
  struct statx st {};
  if (statx_unfollowed(path, &st) != 0) return -1;
  return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                 (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
             ? 1
             : 0;
}
int is_unchangeable(const char* path) {
  struct statx st {};
  if (statx_unfollowed(path, &st) != 0) return -1;
  const auto flags = static_cast<std::uint64_t>(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
  return (st.stx_attributes & st.stx_attributes_mask & flags) != 0 ? 1 : 0;
}
int coarse_clock(timespec* now, timespec* tick) {
  if (::clock_gettime(CLOCK_REALTIME_COARSE, now) != 0) return -1;
  return ::clock_getres(CLOCK_REALTIME_COARSE, tick);
}
int pause_for(long nanoseconds) {
  const timespec wait{nanoseconds / 1'000'000'000L, nanoseconds % 1'000'000'000L};
  return ::nanosleep(&wait, nullptr);
}
int rename_replace(const char* from, const char* to) {
  return rename_with(from, to, 0);
}
int link_name(const char* from, const char* to) {
  const Place old_place = place_within(from);
  const Place new_place = place_within(to);
  return as_by_path(::linkat(old_place.at, old_place.name, new_place.at, new_place.name, 0),
                    old_place, new_place);
}
int unlink_name(const char* path) {
  const Place place = place_within(path);
  return as_by_path(::unlinkat(place.at, place.name, 0), place);
}
ssize_t read_link(const char* path, char* into, size_t size) {
  const Place place = place_within(path);
  return as_by_path(::readlinkat(place.at, place.name, into, size), place);
}
DIR* open_folder(const char* path) {
  const Place place = place_of(path);
  if (!place.names_within()) return ::opendir(path);
  const int fd = as_by_path(
      ::openat(place.at, place.name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC), place);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return dir;
}
// Linking an open file by its descriptor needs no privilege through /proc.
int link_open_file(int fd, const char* to) {
  const Place new_place = place_within(to);
  return as_by_path(::linkat(AT_FDCWD, descriptor_path(fd).c_str(), new_place.at, new_place.name,
                             AT_SYMLINK_FOLLOW),
                    new_place);
}
char* real_path(const char* path, char* resolved) {
  return ::realpath(path, resolved);
}
char* environment(const char* name) {
  return std::getenv(name);
}
int ignore_signal(int signal_number) {
  return std::signal(signal_number, SIG_IGN) == SIG_ERR ? -1 : 0;
}
int signal_ignored(int signal_number) {
  struct sigaction action {};
  if (::sigaction(signal_number, nullptr, &action) != 0) return -1;
  return action.sa_handler == SIG_IGN ? 1 : 0;
}
int catch_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal_number, &action, nullptr);
}
int end_by_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  return std::raise(signal_number);
}
int set_terminal_mode(int fd, const termios* mode) {
  return ::tcsetattr(fd, TCSANOW, mode);
}
int discard_typed_input(int fd) {
  return ::tcflush(fd, TCIFLUSH);
}
int wait_for_input(int fd, int milliseconds) {
  pollfd wanted{fd, POLLIN, 0};
  return ::poll(&wanted, 1, milliseconds);
}
const char* locale_codeset() {
  std::setlocale(LC_CTYPE, "");
  return ::nl_langinfo(CODESET);
}

void* map_memory(size_t length) {
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void* map_pages(void* at, size_t length, int flags, int fd) {
  void* pages = ::mmap(at, length, PROT_READ, flags, fd, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}
long page_size() {
  return ::sysconf(_SC_PAGESIZE);
}

void* open_library(const char* name) {
  return ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
const char* library_error() {
  return ::dlerror();
}

int user_name(uid_t user, char* into, size_t size) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      std::strlen(entry.pw_name) >= size) {
    return -1;
  }
  std::strcpy(into, entry.pw_name);
  return 0;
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
      .lock_shared = lock_shared,
      .unlock = unlock,
      .fstat = ::fstat,
      .fstat_now = fstat_now,
      .stat_now = stat_now,
      .read_at = ::pread,
      .fchmod = ::fchmod,
      .fchown = ::fchown,
      .get_file_xattr = ::fgetxattr,
      .set_file_xattr = set_file_xattr,
      .set_lease = set_lease,
      .get_lease = get_lease,
      .open_watches = open_watches,
      .watch_file = watch_file,
      .unwatch_file = unwatch_file,
      .file_events = file_events,
      .descriptor_flags = descriptor_flags,
      .duplicate_to = ::dup2,
      .stat = stat_path,
      .link_stat = link_stat,
      .read_link = read_link,
      .may_write = may_write,
      .access_as_user = access_as_user,
      .inheritance_of = inheritance_of,
      .unlink = unlink_name,
      .rename_noreplace = rename_noreplace,
      .rename_exchange = rename_exchange,
      .rename_replace = rename_replace,
      .link = link_name,
      .is_mount_root = is_mount_root,
      .is_unchangeable = is_unchangeable,
      .link_open_file = link_open_file,
      .opendir = open_folder,
      .readdir = ::readdir,
      .closedir = ::closedir,
      .real_path = real_path,
      .working_directory = ::getcwd,
      .coarse_clock = coarse_clock,
      .local_time = ::localtime_r,
      .pause_for = pause_for,
      .environment = environment,
      .process_id = ::getpid,
      .effective_user = ::geteuid,
      .user_name = user_name,
      .ignore_signal = ignore_signal,
      .signal_ignored = signal_ignored,
      .catch_signal = catch_signal,
      .end_by_signal = end_by_signal,
      .is_terminal = ::isatty,
      .get_terminal_mode = ::tcgetattr,
      .set_terminal_mode = set_terminal_mode,
      .discard_typed_input = discard_typed_input,
      .wait_for_input = wait_for_input,
      .locale_codeset = locale_codeset,
      .map_memory = map_memory,
      .unmap_memory = ::munmap,
      .map_pages = map_pages,
      .page_size = page_size,
      .signal_action = ::sigaction,
      .raise_signal = std::raise,
      .open_library = open_library,
      .library_symbol = ::dlsym,
      .close_library = ::dlclose,
      .library_error = library_error,
  };
  return calls;
}

}  // namespace kestrune
