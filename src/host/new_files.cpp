#include "host/new_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "host/errno_table.h"

namespace kestrune {

namespace {

constexpr std::size_t kSpareFiles = 15;
constexpr std::string_view kTemporaryPrefix = ".kestrune-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A run of one or more digits at the start of `text`, taken off it.
bool take_digits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9')
    ++n;
  text.remove_prefix(n);
  return n > 0;
}

PlatformStatus errno_status() {
  return status_from_errno(errno);
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  if (!take_digits(name) || !name.starts_with('-')) return false;
  name.remove_prefix(1);
  return take_digits(name) && name.empty();
}

NewFiles::NewFiles(HostCalls calls) : calls_(calls) {
  // A file without a name is given one through /proc; without it, temporary names.
  struct stat st {};
  unnamed_files_ = calls_.stat("/proc/self/fd", &st) == 0;
}

NewFiles::NewFiles(NewFiles&& other) noexcept
    : calls_(other.calls_),
      unnamed_files_(other.unnamed_files_),
      temporaries_made_(other.temporaries_made_),
      spares_(std::exchange(other.spares_, {})) {}

NewFiles::~NewFiles() {
  drop_spares();
}

std::string NewFiles::temporary_path(const std::string& folder) {
  return folder + "/" + std::string(kTemporaryPrefix) + std::to_string(calls_.process_id()) + "-" +
         std::to_string(++temporaries_made_) + std::string(kTemporarySuffix);
}

void NewFiles::drop_spares() {
  for (const int fd : spares_.files)
    calls_.close(fd);
  spares_.files.clear();
}

// An unnamed file for the folder: a spare made on its mount, or a new one; a new one
// is made with a batch of spares for the next files, each batch twice the last up to
// kSpareFiles. -1 with errno on failure.
int NewFiles::unnamed_file_in(const std::string& folder) {
  FolderInheritance inheritance;
  if (calls_.inheritance_of(folder.c_str(), &inheritance) != 0) inheritance = {};
  // A new file is made as if in its own folder: a spare only where the folder gives
  // its new files what the spare's folder gave it (group, project, no ACL of its
  // own), on the same mount; and only for a folder the run may write to: elsewhere
  // the making itself is refused, at once, as it would be in that folder.
  const bool spares_fit = inheritance.mount != 0 && !inheritance.default_acl;
  if (spares_fit && inheritance == spares_.inheritance && !spares_.files.empty() &&
      calls_.may_write(folder.c_str()) == 0) {
    const int fd = spares_.files.back();
    spares_.files.pop_back();
    return fd;
  }
  const int fd = calls_.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 || !spares_fit) return fd;
  drop_spares();
  spares_.inheritance = inheritance;
  // Batches grow from one spare: a run of one listing makes two files, not sixteen.
  spares_.batch = std::min(kSpareFiles, spares_.batch == 0 ? 1 : 2 * spares_.batch);
  for (std::size_t i = 0; i < spares_.batch; ++i) {
    const int spare = calls_.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (spare < 0) break;
    spares_.files.push_back(spare);
  }
  return fd;
}

PlatformResult<int> NewFiles::make_in(const std::string& folder, std::string& temporary) {
  if (unnamed_files_) {
    const int unnamed = unnamed_file_in(folder);
    if (unnamed >= 0) return {unnamed, {}};
    if (!cannot_hold_unnamed_files(errno)) return {-1, errno_status()};
  }
  for (;;) {
    temporary = temporary_path(folder);
    const int fd =
        calls_.open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && name_is_taken(errno)) continue;
    if (fd < 0) {
      temporary.clear();
      return {-1, errno_status()};
    }
    calls_.lock_exclusive(fd);  // in use: a later run's clean-up leaves it alone
    return {fd, {}};
  }
}

// -1 with errno on failure; EEXIST: the name is taken.
int NewFiles::rename_without_replacing(const std::string& from, const std::string& to) {
  if (calls_.rename_noreplace(from.c_str(), to.c_str()) == 0) return 0;
  if (!cannot_rename_without_replacing(errno)) return -1;
  if (calls_.link(from.c_str(), to.c_str()) != 0) {
    if (!cannot_make_hard_links(errno)) return -1;
    // Neither a no-replace rename nor hard links (FAT through FUSE): a rename to a name
    // found free, sound while the run holds the board's lock, so that no other run can
    // take the name in between.
    struct stat st {};
    if (calls_.link_stat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    return folder_is_missing(errno) ? calls_.rename_replace(from.c_str(), to.c_str()) : -1;
  }
  if (calls_.unlink(from.c_str()) != 0) {
    const int error_number = errno;
    calls_.unlink(to.c_str());
    errno = error_number;
    return -1;
  }
  return 0;
}

PlatformStatus NewFiles::move_noreplace(const std::string& from, const std::string& to) {
  return rename_without_replacing(from, to) == 0 ? PlatformStatus{}
                                                 : rename_status_from_errno(errno);
}

PlatformStatus NewFiles::give_name(int fd, NewFile& file) {
  const std::string target = file.folder + "/" + file.name;
  if (file.replaces) return rename_over(fd, file, target);
  const int named = file.temporary.empty() ? calls_.link_open_file(fd, target.c_str())
                                           : rename_without_replacing(file.temporary, target);
  if (named == 0) {
    file.temporary.clear();
    return {};
  }
  if (!name_is_taken(errno)) return status_from_errno(errno);
  return take_name_from_newcomer(fd, file, target);
}

// Linked under a temporary name held by the run, then renamed over the name in one step.
PlatformStatus NewFiles::rename_over(int fd, NewFile& file, const std::string& target) {
  if (file.temporary.empty()) {
    // Held before it bears a temporary name, so that no other run's clean-up takes it.
    calls_.lock_exclusive(fd);
    for (;;) {
      file.temporary = temporary_path(file.folder);
      if (calls_.link_open_file(fd, file.temporary.c_str()) == 0) break;
      const int error_number = errno;
      file.temporary.clear();
      if (!name_is_taken(error_number)) return status_from_errno(error_number);
    }
  }
  if (calls_.rename_replace(file.temporary.c_str(), target.c_str()) != 0) return errno_status();
  file.temporary.clear();
  return {};
}

// The name was free when the file was opened and is taken now: another program made
// a file of that name meanwhile (an upload processor's new files.bbs after the run took
// the old one away). Its bytes are kept after this file's, and so are those it gets
// until this file has its name.
PlatformStatus NewFiles::take_name_from_newcomer(int fd, NewFile& file, const std::string& target) {
  const int newcomer =
      calls_.open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  struct stat st {};
  if (newcomer < 0 || calls_.fstat(newcomer, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (newcomer >= 0) calls_.close(newcomer);
    return status_from_errno(EEXIST);  // no file whose bytes can be kept: the name stays taken
  }
  std::uint64_t taken = 0;
  PlatformStatus status = append_rest(newcomer, taken, fd, file.ends_with_line_end);
  if (status.ok() && calls_.fdatasync(fd) != 0) status = errno_status();
  if (status.ok()) status = rename_over(fd, file, target);
  if (status.ok()) {
    // What came in the moment of the renaming, as far as the disk takes it: the file
    // bears the name now, so others' writes to it go to its end, and so do these.
    const std::uint64_t before = taken;
    if (calls_.append_only(fd) == 0 &&
        append_rest(newcomer, taken, fd, file.ends_with_line_end).ok() && taken != before) {
      calls_.fdatasync(fd);
    }
  }
  calls_.close(newcomer);
  return status;
}

PlatformStatus NewFiles::append_rest(int from, std::uint64_t& offset, int to,
                                     bool& ends_with_line_end) {
  std::vector<char> block(64 * 1024);
  for (bool first = true;; first = false) {
    const ssize_t got =
        calls_.read_at(from, block.data(), block.size(), static_cast<off_t>(offset));
    if (got < 0) return errno_status();
    if (got == 0) return {};
    // A line end first, so that the first line taken in is a line of its own.
    if (first && !ends_with_line_end) {
      const PlatformStatus separated = write_all(to, "\r\n", 2);
      if (!separated.ok()) return separated;
    }
    const PlatformStatus written = write_all(to, block.data(), static_cast<std::size_t>(got));
    if (!written.ok()) return written;
    offset += static_cast<std::uint64_t>(got);
    const char last = block[static_cast<std::size_t>(got) - 1];
    ends_with_line_end = last == '\n' || last == '\r';
  }
}

PlatformStatus NewFiles::write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = calls_.write(fd, bytes, count);
    if (n < 0 && !disk_is_full(errno)) return errno_status();
    if (n <= 0) return status_from_errno(ENOSPC);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return {};
}

void NewFiles::release(NewFile& file) {
  if (!file.temporary.empty()) calls_.unlink(file.temporary.c_str());
  if (file.guard >= 0) calls_.close(file.guard);
  file.temporary.clear();
  file.guard = -1;
}

}  // namespace kestrune
