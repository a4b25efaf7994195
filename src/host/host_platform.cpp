#include "host/host_platform.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/dos_wildcard.h"
#include "host/errno_table.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

PlatformStatus errno_status() {
  return status_from_errno(errno);
}

PlatformStatus failed(FailureKind kind) {
  return PlatformStatus::failed(kind);
}

bool owner_may_write(const SystemCalls& calls, const std::string& path) {
  struct stat st {};
  return calls.stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

std::string real_folder(const std::string& folder) {
  char buffer[PATH_MAX];
  return realpath(folder.c_str(), buffer) ? std::string(buffer) : folder;
}

std::map<char, std::string> drive_map(const std::vector<HostPlatform::DriveFolder>& drives) {
  std::map<char, std::string> map;
  for (const auto& d : drives)
    map[to_upper(d.letter)] = real_folder(d.folder);
  return map;
}

// An advisory lock on an open file, so that cooperating processes see a sharing
// conflict; locks of one process never conflict with each other. A file system
// without locks holds nobody off.
bool lock_shared_file(const SystemCalls& calls, int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return calls.set_lock(fd, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

constexpr std::size_t kSpareFiles = 15;

bool cannot_hold_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace

HostPlatform HostPlatform::from_environment() {
  std::vector<DriveFolder> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("KESTRUNE_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') drives.push_back({letter, value});
  }
  char buffer[PATH_MAX];
  const std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : ".";
  if (std::none_of(drives.begin(), drives.end(), [](const auto& d) { return d.letter == 'C'; })) {
    drives.push_back({'C', cwd});
  }
  return HostPlatform(drives, cwd);
}

HostPlatform::HostPlatform(const std::vector<DriveFolder>& drives,
                           const std::string& working_directory, const SystemCalls& calls)
    : calls_(&calls), drives_(drive_map(drives)), names_(calls, drives_) {
  // A file without a name is given one through /proc; without it, temporary names.
  struct stat st {};
  unnamed_files_ = calls_->stat("/proc/self/fd", &st) == 0;
  const std::string cwd = real_folder(working_directory);
  std::size_t deepest = 0;
  for (const auto& [letter, folder] : drives_) {
    const bool holds = cwd == folder || folder == "/" ||
                       (cwd.size() > folder.size() && cwd.compare(0, folder.size(), folder) == 0 &&
                        cwd[folder.size()] == '/');
    if (holds && folder.size() >= deepest) {
      deepest = folder.size();
      current_drive_ = letter;
      std::string below = cwd.substr(std::min(cwd.size(), folder == "/" ? 1 : folder.size() + 1));
      std::replace(below.begin(), below.end(), '/', '\\');
      current_directory_ = upper_ascii(below);
    }
  }
}

HostPlatform::~HostPlatform() {
  while (!open_.empty())
    discard(open_.begin()->first);
  drop_spares();
}

HostPlatform::OpenFile* HostPlatform::find(FileHandle h) {
  const auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

PlatformResult<FileHandle> HostPlatform::open_for_reading(const HostName& where) {
  // Only a regular file is opened: a FIFO or a device would never end, or hang the open.
  if (where.type != EntryType::RegularFile) return {kNoHandle, failed(FailureKind::AccessDenied)};
  const std::string path = where.path();
  const int fd = calls_->open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return {kNoHandle, errno_status()};
  struct stat st {};
  if (calls_->fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    calls_->close(fd);
    return {kNoHandle, failed(FailureKind::AccessDenied)};
  }
  if (!lock_shared_file(*calls_, fd, F_RDLCK)) {
    calls_->close(fd);
    return {kNoHandle, failed(FailureKind::SharingViolation)};
  }
  open_.emplace(fd, OpenFile(HostFile(*calls_, fd)));
  return {fd, {}};
}

std::string HostPlatform::temporary_path(const std::string& folder) {
  return folder + "/" + std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-" +
         std::to_string(++temporaries_made_) + std::string(kTemporarySuffix);
}

void HostPlatform::drop_spares() {
  for (const int fd : spares_.files)
    calls_->close(fd);
  spares_.files.clear();
}

// An unnamed file for the folder: a spare made on its mount, or a new one; a new one
// is made with a batch of spares for the next listings, each batch twice the last
// up to kSpareFiles. -1 with errno on failure.
int HostPlatform::unnamed_file_in(const std::string& folder) {
  unsigned long long mount = 0;
  if (calls_->mount_of(folder.c_str(), &mount) != 0) mount = 0;
  // A spare for a folder the run may write to only: elsewhere the making itself is
  // refused, at once, as it would be in that folder.
  if (mount != 0 && mount == spares_.mount && !spares_.files.empty() &&
      calls_->may_write(folder.c_str()) == 0) {
    const int fd = spares_.files.back();
    spares_.files.pop_back();
    return fd;
  }
  const int fd = calls_->open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 || mount == 0) return fd;
  drop_spares();
  spares_.mount = mount;
  // Batches grow from one spare: a run of one listing makes two files, not sixteen.
  spares_.batch = std::min(kSpareFiles, spares_.batch == 0 ? 1 : 2 * spares_.batch);
  for (std::size_t i = 0; i < spares_.batch; ++i) {
    const int spare = calls_->open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (spare < 0) break;
    spares_.files.push_back(spare);
  }
  return fd;
}

// A new empty file in the folder that no search can see: without a name where the
// file system can do that, else under a temporary name held by this run.
PlatformResult<int> HostPlatform::new_file_in(const std::string& folder, std::string& temporary) {
  if (unnamed_files_) {
    const int unnamed = unnamed_file_in(folder);
    if (unnamed >= 0) return {unnamed, {}};
    if (!cannot_hold_unnamed_files(errno)) return {-1, errno_status()};
  }
  for (;;) {
    temporary = temporary_path(folder);
    const int fd =
        calls_->open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      temporary.clear();
      return {-1, errno_status()};
    }
    calls_->lock_exclusive(fd);  // in use: a later run's clean-up leaves it alone
    return {fd, {}};
  }
}

// The existing file that a new one is to replace: a regular file that its owner may
// write, held against other processes as a file being written would be.
PlatformStatus HostPlatform::hold_for_replacing(const FolderEntry& existing, NewListing& listing) {
  const std::string path = listing.folder + "/" + existing.name;
  struct stat st {};
  if (existing.type != EntryType::RegularFile || calls_->stat(path.c_str(), &st) != 0 ||
      (st.st_mode & S_IWUSR) == 0) {
    return failed(FailureKind::AccessDenied);
  }
  listing.mode = st.st_mode & 07777;  // the new file keeps the old one's permission bits
  listing.name = existing.name;
  listing.replaces = true;
  if (existing.symlink) return {};  // the link is replaced; what it leads to is not ours
  listing.guard = calls_->open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (listing.guard < 0) return errno_status();
  if (!lock_shared_file(*calls_, listing.guard, F_WRLCK)) {
    calls_->close(listing.guard);
    listing.guard = -1;
    return failed(FailureKind::SharingViolation);
  }
  return {};
}

PlatformResult<FileHandle> HostPlatform::open_for_writing(std::string_view full_name, bool create) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {kNoHandle, resolved.status};
  const HostName& where = resolved.value;
  if (where.component.empty()) {
    return {kNoHandle, failed(create ? FailureKind::PathNotFound : FailureKind::FileNotFound)};
  }
  // The run writes only under the name it has used at this place (the listing it
  // renamed away), never into another host file that the same name could mean.
  auto listing = std::make_unique<NewListing>();
  listing->folder = where.folder;
  listing->key = where.key;
  const std::string* seen = names_.seen(where.key);
  const FolderEntry* existing =
      seen != nullptr
          ? names_.exact(where.folder, *seen)
          : (where.existing.empty() ? nullptr : names_.exact(where.folder, where.existing));
  if (existing == nullptr && !create) return {kNoHandle, failed(FailureKind::FileNotFound)};
  if (existing != nullptr) {
    const PlatformStatus held = hold_for_replacing(*existing, *listing);
    if (!held.ok()) return {kNoHandle, held};
  } else {
    listing->name = seen != nullptr ? *seen : styled_like(where.component, "x");
  }
  names_.note_seen(where.key, listing->name);

  const auto made = new_file_in(where.folder, listing->temporary);
  if (!made.ok()) {
    if (listing->guard >= 0) calls_->close(listing->guard);
    return {kNoHandle, made.status};
  }
  const int fd = made.value;
  if (listing->replaces) calls_->fchmod(fd, listing->mode);
  OpenFile open(HostFile(*calls_, fd, true));
  open.writing = std::move(listing);
  open_.emplace(fd, std::move(open));
  return {fd, {}};
}

PlatformResult<FileHandle> HostPlatform::open_file(std::string_view full_name, OpenAccess access) {
  if (access == OpenAccess::WriteOnly) return open_for_writing(full_name, false);
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {kNoHandle, resolved.status};
  const HostName& where = resolved.value;
  if (where.existing.empty()) return {kNoHandle, failed(FailureKind::FileNotFound)};
  names_.note_seen(where.key, where.existing);
  return open_for_reading(where);
}

PlatformResult<FileHandle> HostPlatform::create_file(std::string_view full_name) {
  return open_for_writing(full_name, true);
}

PlatformResult<std::size_t> HostPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  OpenFile* open = find(h);
  if (open == nullptr) return {0, failed(FailureKind::AccessDenied)};
  return open->file.read(into);
}

PlatformResult<std::size_t> HostPlatform::write(FileHandle h, std::span<const std::uint8_t> bytes) {
  OpenFile* open = find(h);
  if (open == nullptr || !open->writing) return {0, failed(FailureKind::AccessDenied)};
  return open->file.write(bytes);
}

PlatformResult<std::uint64_t> HostPlatform::seek_to_end(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return {0, failed(FailureKind::AccessDenied)};
  return open->file.seek_to_end();
}

// Renames without replacing; where the file system cannot, links and then unlinks.
PlatformStatus HostPlatform::move_noreplace(const std::string& from, const std::string& to) {
  if (calls_->rename_noreplace(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return errno_status();
  if (calls_->link(from.c_str(), to.c_str()) != 0) return errno_status();
  if (calls_->unlink(from.c_str()) != 0) {
    const PlatformStatus failure = errno_status();
    calls_->unlink(to.c_str());
    return failure;
  }
  return {};
}

// The complete new file takes its name in one step: linked in where it has none, or
// renamed from its temporary name; over the file it replaces, by a rename.
PlatformStatus HostPlatform::give_name(int fd, NewListing& listing) {
  const std::string target = listing.folder + "/" + listing.name;
  if (listing.temporary.empty()) {
    if (!listing.replaces) {
      return calls_->link_open_file(fd, target.c_str()) == 0 ? PlatformStatus{} : errno_status();
    }
    for (;;) {
      listing.temporary = temporary_path(listing.folder);
      if (calls_->link_open_file(fd, listing.temporary.c_str()) == 0) break;
      const int error_number = errno;
      listing.temporary.clear();
      if (error_number != EEXIST) return status_from_errno(error_number);
    }
  }
  const PlatformStatus moved =
      listing.replaces ? (calls_->rename_replace(listing.temporary.c_str(), target.c_str()) == 0
                              ? PlatformStatus{}
                              : errno_status())
                       : move_noreplace(listing.temporary, target);
  if (moved.ok()) listing.temporary.clear();
  return moved;
}

void HostPlatform::release(FileHandle h, OpenFile& open) {
  if (open.writing) {
    if (!open.writing->temporary.empty()) calls_->unlink(open.writing->temporary.c_str());
    if (open.writing->guard >= 0) calls_->close(open.writing->guard);
  }
  open_.erase(h);
}

PlatformStatus HostPlatform::close(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return failed(FailureKind::AccessDenied);
  PlatformStatus status;
  if (open->writing) {
    // Its bytes are on the disk before the file bears the name.
    status = open->file.finish_writing();
    if (status.ok() && calls_->fdatasync(h) != 0) status = errno_status();
    if (status.ok()) status = give_name(h, *open->writing);
    if (status.ok()) {
      NewListing& listing = *open->writing;
      if (!listing.replaces) {
        names_.note_added(listing.folder,
                          {listing.name, upper_ascii(listing.name), EntryType::RegularFile, false});
      }
      names_.note_seen(listing.key, listing.name);
      changed_folders_.insert(listing.folder);
    }
  }
  if (calls_->close(h) != 0 && errno != EINTR && status.ok()) status = errno_status();
  release(h, *open);
  return status;
}

void HostPlatform::discard(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return;
  calls_->close(h);
  release(h, *open);
}

PlatformStatus HostPlatform::hold_for_run(FileHandle h) {
  if (calls_->lock_exclusive(h) == 0) return {};
  // Without whole-file locks on this file system, nobody can be held off.
  return errno == EWOULDBLOCK ? failed(FailureKind::SharingViolation) : PlatformStatus{};
}

// The names changed in a folder are on the disk once that folder's file system is
// flushed: one flush for each file system, however many folders it holds.
PlatformStatus HostPlatform::flush_changes() {
  std::map<dev_t, std::string> file_systems;
  PlatformStatus first;
  for (const std::string& folder : changed_folders_) {
    struct stat st {};
    if (calls_->stat(folder.c_str(), &st) == 0) {
      file_systems.emplace(st.st_dev, folder);
    } else if (first.ok()) {
      first = errno_status();
    }
  }
  for (const auto& [device, folder] : file_systems) {
    const int fd = calls_->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    PlatformStatus status;
    if (fd < 0) {
      status = errno_status();
    } else {
      if (calls_->sync_file_system(fd) != 0) status = errno_status();
      calls_->close(fd);
    }
    if (first.ok()) first = status;
  }
  changed_folders_.clear();
  return first;
}

PlatformStatus HostPlatform::delete_file(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return resolved.status;
  const HostName& where = resolved.value;
  if (where.existing.empty()) return failed(FailureKind::FileNotFound);
  names_.note_seen(where.key, where.existing);  // a file created there later keeps its case
  const std::string path = where.path();
  if (where.type == EntryType::Directory || !owner_may_write(*calls_, path)) {
    return failed(FailureKind::AccessDenied);
  }
  if (calls_->unlink(path.c_str()) != 0) return errno_status();
  names_.note_removed(where.folder, where.existing);
  changed_folders_.insert(where.folder);
  return {};
}

PlatformStatus HostPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  if (old_name.empty() || new_name.empty() || to_upper(old_name[0]) != to_upper(new_name[0])) {
    return failed(FailureKind::NotSameDevice);
  }
  const auto from_resolved = names_.resolve(old_name);
  if (!from_resolved.ok()) return from_resolved.status;
  const auto to_resolved = names_.resolve(new_name);
  if (!to_resolved.ok()) return to_resolved.status;
  const HostName& from = from_resolved.value;
  const HostName& to = to_resolved.value;
  if (from.existing.empty()) return failed(FailureKind::FileNotFound);
  if (to.component.empty()) return failed(FailureKind::AccessDenied);
  const std::string name = styled_like(to.component, from.existing);
  // A name that exists in any case counts as existing, except that the run may give
  // back a name it took away itself beside a twin that differs only in case.
  const std::string* seen = names_.seen(to.key);
  const bool taken = seen != nullptr ? names_.exact(to.folder, *seen) != nullptr ||
                                           names_.exact(to.folder, name) != nullptr
                                     : !to.existing.empty();
  if (taken) return failed(FailureKind::AccessDenied);
  names_.note_seen(from.key, from.existing);
  const PlatformStatus moved = move_noreplace(from.path(), to.folder + "/" + name);
  if (!moved.ok()) return moved;
  names_.note_removed(from.folder, from.existing);
  names_.note_added(to.folder, {name, upper_ascii(name), from.type, from.symlink});
  names_.note_seen(to.key, name);
  changed_folders_.insert(from.folder);
  changed_folders_.insert(to.folder);
  return {};
}

PlatformResult<std::string> HostPlatform::find_first(std::string_view pattern,
                                                     DirectorySearch& search) {
  search.pending.clear();
  const auto resolved = names_.resolve(pattern);
  if (!resolved.ok()) return {{}, resolved.status};
  const HostName& where = resolved.value;
  const auto listed = names_.entries(where.folder);
  if (!listed.ok()) return {{}, listed.status};
  for (const FolderEntry& e : *listed.value) {
    if (e.type == EntryType::RegularFile && is_short_name(e.upper) &&
        matches_pattern(where.component, e.upper)) {
      search.pending.push_back(e.upper);
    }
  }
  std::reverse(search.pending.begin(), search.pending.end());  // delivered from the back
  return find_next(search);
}

PlatformResult<std::string> HostPlatform::find_next(DirectorySearch& search) {
  if (search.pending.empty()) return {{}, failed(FailureKind::FileNotFound)};
  std::string name = std::move(search.pending.back());
  search.pending.pop_back();
  return {std::move(name), {}};
}

PlatformResult<std::string> HostPlatform::current_directory(char drive) {
  const char letter = to_upper(drive);
  if (drives_.find(letter) == drives_.end()) return {{}, failed(FailureKind::PathNotFound)};
  return {letter == current_drive_ ? current_directory_ : std::string(), {}};
}

bool HostPlatform::is_console(StandardStream stream) {
  return isatty(static_cast<int>(stream)) == 1;
}

}  // namespace kestrune
