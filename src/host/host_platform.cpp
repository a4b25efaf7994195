#include "host/host_platform.h"

#include <algorithm>
#include <cerrno>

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

// The mark of a file that the run renamed away from a name, until a new file takes
// that name or the file is given it back: the host name it left, in the same folder. A
// run cut off in between leaves it, and a later run knows the file by it.
constexpr const char* kLeftMark = "user.kestrune.left";

// The FullPath key of another name in the same folder.
std::string key_beside(const std::string& key, std::string_view host_name) {
  return key.substr(0, key.rfind('\\') + 1) + upper_ascii(host_name);
}

bool owner_may_write(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  return calls.stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// An advisory lock on an open file, so that cooperating processes see a sharing
// conflict; locks of one process never conflict with each other. A file system
// without locks holds nobody off.
bool lock_shared_file(const HostCalls& calls, int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return calls.set_lock(fd, &lock) == 0 || !held_by_another_process(errno);
}

}  // namespace

HostPlatform HostPlatform::from_environment(const SystemCalls& calls) {
  return HostPlatform(drive_settings({}, calls), calls);
}

HostPlatform::HostPlatform(const std::vector<DriveFolder>& drives,
                           const std::string& working_directory, const SystemCalls& calls)
    : HostPlatform(DriveSettings{drives, working_directory, {}}, calls) {}

HostPlatform::HostPlatform(DriveSettings drives, const SystemCalls& calls)
    : calls_(calls),
      memory_(calls),
      drives_(std::move(drives), calls),
      names_(calls_, drives_.folders()),
      new_files_(calls_) {}

HostPlatform::~HostPlatform() {
  while (!open_.empty())
    discard(open_.begin()->first);
}

HostPlatform::OpenFile* HostPlatform::find(FileHandle h) {
  const auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

PlatformResult<FileHandle> HostPlatform::open_for_reading(const HostName& where) {
  // Only a regular file is opened: a FIFO or a device would never end, or hang the open.
  if (where.type != EntryType::RegularFile) return {kNoHandle, failed(FailureKind::AccessDenied)};
  const std::string path = where.path();
  const int fd = calls_.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return {kNoHandle, errno_status()};
  struct stat st {};
  if (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    calls_.close(fd);
    return {kNoHandle, failed(FailureKind::AccessDenied)};
  }
  if (!lock_shared_file(calls_, fd, F_RDLCK)) {
    calls_.close(fd);
    return {kNoHandle, failed(FailureKind::SharingViolation)};
  }
  OpenFile open(HostFile(calls_, fd));
  open.device = st.st_dev;
  open.inode = st.st_ino;
  open_.emplace(fd, std::move(open));
  learn_left_name(where, fd, st);
  return {fd, {}};
}

// A file that a cut-off run renamed away is, for this run too, the one a new file made
// under the name it left follows.
void HostPlatform::learn_left_name(const HostName& where, int fd, const struct stat& st) {
  char name[256];
  const ssize_t size = calls_.get_file_xattr(fd, kLeftMark, name, sizeof name);
  if (size <= 0) return;
  const std::string key =
      key_beside(where.key, std::string_view(name, static_cast<std::size_t>(size)));
  // A mark of its own name: a run was cut off before the file left it.
  if (key == where.key) return;
  left_.try_emplace(key, LeftName{st.st_dev, st.st_ino, where.path()});
}

// The file renamed away from the name is done with: a new file took the name.
void HostPlatform::unmark_left(const std::string& key) {
  const auto left = left_.find(key);
  if (left == left_.end()) return;
  if (const OpenFile* reading = reading_of(left->second)) {
    calls_.remove_file_xattr(reading->file.fd(), kLeftMark);
  } else {
    struct stat st {};
    if (calls_.link_stat(left->second.path.c_str(), &st) == 0 && st.st_ino == left->second.inode) {
      calls_.remove_xattr(left->second.path.c_str(), kLeftMark);
    }
  }
}

// The existing file that a new one is to replace: a regular file that its owner may
// write, held against other processes as a file being written would be.
PlatformStatus HostPlatform::hold_for_replacing(const FolderEntry& existing, NewFile& file,
                                                std::optional<FileAttributes>& keeps) {
  const std::string path = file.folder + "/" + existing.name;
  struct stat st {};
  if (existing.type != EntryType::RegularFile || calls_.stat(path.c_str(), &st) != 0 ||
      (st.st_mode & S_IWUSR) == 0) {
    return failed(FailureKind::AccessDenied);
  }
  file.name = existing.name;
  file.replaces = true;
  if (existing.symlink) {
    // The link is replaced; what it leads to is not ours, but its owner and bits stay.
    keeps = FileAttributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
    return {};
  }
  file.guard = calls_.open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (file.guard < 0) return errno_status();
  if (!lock_shared_file(calls_, file.guard, F_WRLCK)) {
    calls_.close(file.guard);
    file.guard = -1;
    return failed(FailureKind::SharingViolation);
  }
  keeps = attributes_of(calls_, file.guard);
  return {};
}

// The attributes of the file the run renamed away from this FullPath, if it did.
std::optional<FileAttributes> HostPlatform::attributes_left_at(const std::string& key) {
  const auto left = left_.find(key);
  if (left == left_.end()) return std::nullopt;
  if (const OpenFile* reading = reading_of(left->second)) {
    return attributes_of(calls_, reading->file.fd());
  }
  const int fd = calls_.open(left->second.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<FileAttributes> attributes;
  if (calls_.fstat(fd, &st) == 0 && st.st_dev == left->second.device &&
      st.st_ino == left->second.inode) {
    attributes = attributes_of(calls_, fd);
  }
  calls_.close(fd);
  return attributes;
}

HostPlatform::OpenFile* HostPlatform::reading_of(const LeftName& left) {
  for (auto& [handle, open] : open_) {
    if (!open.writing && open.device == left.device && open.inode == left.inode) return &open;
  }
  return nullptr;
}

// An upload processor that kept the old listing open goes on appending to it after
// the run took it away as the backup: what it appended after the run read the backup
// to its end is taken into the new listing too, up to the moment it takes its name.
// Once it is `named`, others may write to it as well: its own writes go to its end.
PlatformStatus HostPlatform::take_in_what_was_appended(int fd, NewFile& file, bool named) {
  const auto left = left_.find(file.key);
  if (left == left_.end()) return {};
  OpenFile* reading = reading_of(left->second);
  if (reading == nullptr || !reading->file.end_found()) return {};
  std::uint64_t end = *reading->file.end_found();
  struct stat st {};
  if (calls_.fstat(reading->file.fd(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= end) {
    return {};
  }
  if (named && calls_.append_only(fd) != 0) return errno_status();
  PlatformStatus status =
      new_files_.append_rest(reading->file.fd(), end, fd, file.ends_with_line_end);
  reading->file.take_end_found(end);
  if (status.ok() && calls_.fdatasync(fd) != 0) status = errno_status();
  return status;
}

void HostPlatform::note_named(const NewFile& file) {
  if (!file.replaces) {
    names_.note_added(file.folder,
                      {file.name, upper_ascii(file.name), EntryType::RegularFile, false});
  }
  names_.note_seen(file.key, file.name);
  changed_folders_.insert(file.folder);
  named_.insert(file.key);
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
  auto file = std::make_unique<NewFile>();
  file->folder = where.folder;
  file->key = where.key;
  const std::string* seen = names_.seen(where.key);
  const FolderEntry* existing =
      seen != nullptr
          ? names_.exact(where.folder, *seen)
          : (where.existing.empty() ? nullptr : names_.exact(where.folder, where.existing));
  if (existing == nullptr && !create) return {kNoHandle, failed(FailureKind::FileNotFound)};
  // The new file keeps the owner, group, permission bits and ACL of the one it
  // replaces: the file there, or the one the run renamed away from this name.
  std::optional<FileAttributes> keeps;
  if (existing != nullptr) {
    const PlatformStatus held = hold_for_replacing(*existing, *file, keeps);
    if (!held.ok()) return {kNoHandle, held};
  } else {
    file->name = seen != nullptr ? *seen : styled_like(where.component, "x");
    keeps = attributes_left_at(where.key);
  }
  names_.note_seen(where.key, file->name);

  const auto made = new_files_.make_in(where.folder, file->temporary);
  if (!made.ok()) {
    new_files_.release(*file);
    return {kNoHandle, made.status};
  }
  const int fd = made.value;
  if (keeps && !give_attributes(calls_, fd, *keeps)) owners_kept_ = false;
  OpenFile open(HostFile(calls_, fd, true));
  open.writing = std::move(file);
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

PlatformResult<std::span<const std::uint8_t>> HostPlatform::view_rest(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr || open->writing) return {{}, failed(FailureKind::AccessDenied)};
  return {open->file.view_all(), {}};
}

// A file read through its view that lost bytes since (another program cut it short)
// gave what can no longer be trusted: no new file takes a name while one is open.
bool HostPlatform::a_view_was_cut() const {
  for (const auto& [handle, open] : open_) {
    if (!open.writing && open.file.view_cut()) return true;
  }
  return false;
}

PlatformResult<std::size_t> HostPlatform::write(FileHandle h, std::span<const std::uint8_t> bytes) {
  OpenFile* open = find(h);
  if (open == nullptr || !open->writing) return {0, failed(FailureKind::AccessDenied)};
  return open->file.write(bytes);
}

std::size_t HostPlatform::largest_write(FileHandle h) {
  OpenFile* open = find(h);
  return open != nullptr && open->writing ? HostFile::kLargestWrite : 512;
}

void HostPlatform::expect_slow_gathering(FileHandle h) {
  OpenFile* open = find(h);
  if (open != nullptr && open->writing) open->file.write_behind_from_now();
}

PlatformResult<std::uint64_t> HostPlatform::seek_to_end(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return {0, failed(FailureKind::AccessDenied)};
  return open->file.seek_to_end();
}

void HostPlatform::release(FileHandle h, OpenFile& open) {
  if (open.writing) new_files_.release(*open.writing);
  open_.erase(h);
}

PlatformStatus HostPlatform::close(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return failed(FailureKind::AccessDenied);
  PlatformStatus status;
  if (open->writing) {
    NewFile& file = *open->writing;
    // Its bytes are on the disk before the file bears the name.
    status = open->file.finish_writing();
    file.ends_with_line_end = open->file.ends_with_line_end();
    if (status.ok()) status = take_in_what_was_appended(h, file, false);
    if (status.ok() && calls_.fdatasync(h) != 0) status = errno_status();
    if (status.ok() && a_view_was_cut()) {
      read_file_cut_ = true;
      status = status_from_errno(EIO);
    }
    if (status.ok()) status = new_files_.give_name(h, file);
    if (status.ok()) {
      note_named(file);
      // What came in the moment of the naming, as far as the disk takes it.
      take_in_what_was_appended(h, file, true);
      unmark_left(file.key);
    }
  }
  if (calls_.close(h) != 0 && !was_interrupted(errno) && status.ok()) status = errno_status();
  release(h, *open);
  return status;
}

void HostPlatform::discard(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return;
  open->file.wait_for_writes();  // no write may outlive the descriptor
  calls_.close(h);
  release(h, *open);
}

PlatformStatus HostPlatform::hold_for_run(FileHandle h) {
  if (calls_.lock_exclusive(h) == 0) return {};
  if (held_by_another_process(errno)) return failed(FailureKind::SharingViolation);
  // A lock that cannot be taken at all (ENOLCK on a network file system): the run
  // does not go on unheld.
  return refusal_status_from_errno(errno);
}

PlatformStatus HostPlatform::hold_for_reading(FileHandle h) {
  if (calls_.lock_shared(h) == 0) return {};
  return held_by_another_process(errno) ? failed(FailureKind::SharingViolation) : PlatformStatus{};
}

// The names changed in a folder are on the disk once that folder's file system is
// flushed: one flush for each file system, however many folders it holds.
PlatformStatus HostPlatform::flush_changes() {
  std::map<dev_t, std::string> file_systems;
  PlatformStatus first;
  for (const std::string& folder : changed_folders_) {
    struct stat st {};
    if (calls_.stat(folder.c_str(), &st) == 0) {
      file_systems.emplace(st.st_dev, folder);
    } else if (first.ok()) {
      first = errno_status();
    }
  }
  for (const auto& [device, folder] : file_systems) {
    const int fd = calls_.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    PlatformStatus status;
    if (fd < 0) {
      status = errno_status();
    } else {
      if (calls_.sync_file_system(fd) != 0) status = errno_status();
      calls_.close(fd);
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
  if (where.type == EntryType::Directory || !owner_may_write(calls_, path)) {
    return failed(FailureKind::AccessDenied);
  }
  if (calls_.unlink(path.c_str()) != 0) return errno_status();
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
  // The file that leaves the name: a new file made under it follows this one. It is
  // marked before it leaves, so that no moment passes in which it has left unmarked.
  struct stat st {};
  const std::string old_path = from.path();
  const std::string new_path = to.folder + "/" + name;
  const bool known = (from.symlink ? calls_.stat(old_path.c_str(), &st)
                                   : calls_.link_stat(old_path.c_str(), &st)) == 0;
  const bool marked = known && !from.symlink && from.folder == to.folder &&
                      calls_.set_xattr(old_path.c_str(), kLeftMark, from.existing.data(),
                                       from.existing.size()) == 0;
  const PlatformStatus moved = new_files_.move_noreplace(old_path, new_path);
  if (!moved.ok()) {
    if (marked) calls_.remove_xattr(old_path.c_str(), kLeftMark);
    return moved;
  }
  if (known) left_[from.key] = {st.st_dev, st.st_ino, new_path};
  names_.note_removed(from.folder, from.existing);
  names_.note_added(to.folder, {name, upper_ascii(name), from.type, from.symlink});
  names_.note_seen(to.key, name);
  changed_folders_.insert(from.folder);
  changed_folders_.insert(to.folder);
  return {};
}

PlatformStatus HostPlatform::merge_back(std::string_view backup, std::string_view listing) {
  const auto from_resolved = names_.resolve(backup);
  if (!from_resolved.ok()) return from_resolved.status;
  const auto to_resolved = names_.resolve(listing);
  if (!to_resolved.ok()) return to_resolved.status;
  const HostName& from = from_resolved.value;
  const HostName& to = to_resolved.value;
  if (from.existing.empty()) return failed(FailureKind::FileNotFound);
  // A new file of this run took the name: it was made from the backup, and holds it.
  if (named_.count(to.key) != 0) return {};
  // Where the name is free, the backup simply takes it back.
  if (to.existing.empty()) {
    const PlatformStatus renamed = rename_file(backup, listing);
    if (renamed.ok()) {
      const std::string* given = names_.seen(to.key);
      if (given != nullptr) calls_.remove_xattr((to.folder + "/" + *given).c_str(), kLeftMark);
      left_.erase(to.key);
      left_.erase(from.key);
    }
    if (renamed.kind != FailureKind::AccessDenied) return renamed;  // done, or failed
  }
  // Only a file's bytes, and only into the name it left: any other file there stays,
  // as for a rename.
  if (from.type != EntryType::RegularFile || !left_the_name(from, to)) {
    return failed(FailureKind::AccessDenied);
  }
  return copy_into_new_file(from, to);
}

// Whether `from` is the file that left `to`'s name: renamed away in this run, or by a
// cut-off run that left its mark.
bool HostPlatform::left_the_name(const HostName& from, const HostName& to) {
  struct stat st {};
  if (calls_.link_stat(from.path().c_str(), &st) != 0) return false;
  const auto left = left_.find(to.key);
  if (left != left_.end())
    return left->second.device == st.st_dev && left->second.inode == st.st_ino;
  char name[256];
  const ssize_t size = calls_.get_xattr(from.path().c_str(), kLeftMark, name, sizeof name);
  return size > 0 &&
         upper_ascii(std::string_view(name, static_cast<std::size_t>(size))) == to.component;
}

PlatformResult<bool> HostPlatform::left_unfinished(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {false, resolved.status};
  const HostName& where = resolved.value;
  if (where.existing.empty() || where.symlink) return {false, {}};
  char name[256];
  const ssize_t size = calls_.get_xattr(where.path().c_str(), kLeftMark, name, sizeof name);
  // A mark of its own name: the run was cut off before the file left it.
  return {size > 0 && upper_ascii(std::string_view(name, static_cast<std::size_t>(size))) !=
                          where.component,
          {}};
}

// A new file under `to`'s name with the bytes of `from`, which stays; the file that
// bears the name now is another program's, and its bytes are kept after them.
PlatformStatus HostPlatform::copy_into_new_file(const HostName& from, const HostName& to) {
  const int source = calls_.open(from.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (source < 0) return errno_status();
  NewFile file;
  file.folder = to.folder;
  file.key = to.key;
  const std::string* seen = names_.seen(to.key);
  file.name = seen != nullptr ? *seen : styled_like(to.component, from.existing);
  const std::optional<FileAttributes> keeps = attributes_of(calls_, source);
  const auto made = new_files_.make_in(to.folder, file.temporary);
  PlatformStatus status = made.status;
  if (status.ok()) {
    const int fd = made.value;
    if (keeps && !give_attributes(calls_, fd, *keeps)) owners_kept_ = false;
    std::uint64_t copied = 0;
    status = new_files_.append_rest(source, copied, fd, file.ends_with_line_end);
    if (status.ok() && calls_.fdatasync(fd) != 0) status = errno_status();
    if (status.ok()) status = new_files_.give_name(fd, file);
    if (status.ok()) {
      note_named(file);
      calls_.remove_file_xattr(source, kLeftMark);  // given back: done with
    }
    calls_.close(fd);
  }
  new_files_.release(file);
  calls_.close(source);
  return status;
}

PlatformResult<bool> HostPlatform::leads_to(std::string_view link_name,
                                            std::string_view file_name) {
  const auto link = names_.resolve(link_name);
  if (!link.ok()) return {false, link.status};
  const auto file = names_.resolve(file_name);
  if (!file.ok()) return {false, file.status};
  if (!link.value.symlink || file.value.existing.empty()) return {false, {}};
  struct stat led_to {};
  struct stat named {};
  if (calls_.stat(link.value.path().c_str(), &led_to) != 0) return {false, {}};
  if (calls_.link_stat(file.value.path().c_str(), &named) != 0) return {false, errno_status()};
  return {led_to.st_dev == named.st_dev && led_to.st_ino == named.st_ino, {}};
}

PlatformResult<std::vector<std::string>> HostPlatform::case_twins(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {{}, resolved.status};
  std::vector<std::string> names =
      names_.all_named(resolved.value.folder, resolved.value.component);
  if (names.size() < 2) names.clear();
  return {std::move(names), {}};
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
    if (!is_short_name(e.upper) || !matches_pattern(where.component, e.upper)) continue;
    // A match that could not be looked at may be an ordinary file: the search fails.
    if (e.type == EntryType::Unreadable) return {{}, e.unreadable};
    if (e.type == EntryType::RegularFile) search.pending.push_back(e.upper);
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

PlatformResult<std::uint8_t> HostPlatform::attributes(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {0, resolved.status};
  const HostName& where = resolved.value;
  if (where.existing.empty()) return {0, failed(FailureKind::FileNotFound)};
  switch (where.type) {
    case EntryType::Directory:
      return {kFolderAttribute, {}};
    case EntryType::Other:  // no file a search finds or a run opens
      return {kSystemAttribute, {}};
    case EntryType::Unreadable:  // the look-up reports these itself
      return {0, failed(FailureKind::AccessDenied)};
    case EntryType::RegularFile:
      break;
  }
  return {owner_may_write(calls_, where.path()) ? kArchiveAttribute : kReadOnlyAttribute, {}};
}

bool HostPlatform::is_console(StandardStream stream) {
  return calls_.is_terminal(static_cast<int>(stream)) == 1;
}

}  // namespace kestrune
