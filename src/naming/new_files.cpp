#include "naming/new_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "posix/errno_table.h"
#include "posix/file_state.h"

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
  const int fd = calls_.open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0 || !spares_fit) return fd;
  drop_spares();
  spares_.inheritance = inheritance;
  // Batches grow from one spare: a run of one listing makes two files, not sixteen.
  spares_.batch = std::min(kSpareFiles, spares_.batch == 0 ? 1 : 2 * spares_.batch);
  for (std::size_t i = 0; i < spares_.batch; ++i) {
    const int spare = calls_.open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
        calls_.open(temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  if (named != 0) return errno_status();
  file.temporary.clear();
  return {};
}

PlatformStatus NewFiles::hide_under_temporary(int fd, NewFile& file) {
  if (!file.temporary.empty()) return {};
  // Held before it bears a temporary name, so that no other run's clean-up takes it.
  calls_.lock_exclusive(fd);
  for (;;) {
    file.temporary = temporary_path(file.folder);
    if (calls_.link_open_file(fd, file.temporary.c_str()) == 0) return {};
    const int error_number = errno;
    file.temporary.clear();
    if (!name_is_taken(error_number)) return status_from_errno(error_number);
  }
}

// Linked under a temporary name held by the run, then renamed over the name in one step.
PlatformStatus NewFiles::rename_over(int fd, NewFile& file, const std::string& target) {
  const PlatformStatus hidden = hide_under_temporary(fd, file);
  if (!hidden.ok()) return hidden;
  if (calls_.rename_replace(file.temporary.c_str(), target.c_str()) != 0) return errno_status();
  file.temporary.clear();
  return {};
}

void NewFiles::release(int fd, NewFile& file) {
  if (!file.temporary.empty()) {
    struct stat named {};
    struct stat own {};
    if (calls_.link_stat(file.temporary.c_str(), &named) == 0 && calls_.fstat(fd, &own) == 0 &&
        same_file(named, own)) {
      calls_.unlink(file.temporary.c_str());
    }
  }
  if (file.guard >= 0) calls_.close(file.guard);
  file.temporary.clear();
  file.guard = -1;
}

}  // namespace kestrune
