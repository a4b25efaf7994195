#include "host/host_platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "host/dos_wildcard.h"
#include "host/errno_table.h"
#include "host/stop_signals.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

PlatformStatus errno_status() {
  return status_from_errno(errno);
}

PlatformStatus failed(FailureKind kind) {
  return PlatformStatus::failed(kind);
}

bool owner_may_write(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  return calls.stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// How long a run waits for another that handles an area in the same folder.
constexpr long kFolderPause = 10'000'000;                  // ns
constexpr long kLongestFolderWait = 300L * 1'000'000'000;  // five minutes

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
  let_folder_go();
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
  open_.emplace(fd, OpenFile(HostFile(calls_, fd)));
  return {fd, {}};
}

// The listing renamed away is opened for reading: how it stands now is what the new
// listing is made from, and what it may replace.
void HostPlatform::start_reading(RenamedAway& away, int fd) {
  away.reading = fd;
  auto file = state_of(calls_, fd);
  if (file && wait_past_the_tick(calls_, *file)) file = state_of(calls_, fd);
  const auto name = state_at(calls_, away.read.path);
  // A state that cannot be taken matches none: the file counts as changed.
  away.read.file = file.value_or(FileState{});
  away.read.name = name.value_or(FileState{});
  // Another process's open to write breaks the lease; its signal is not wanted.
  if (!leases_heard_) {
    calls_.ignore_signal(SIGIO);
    leases_heard_ = true;
  }
  away.leased = calls_.set_lease(fd, F_RDLCK) == 0;
  away.lease_broken = false;
}

// Whether nothing but the file's times tells of a change: the read was not cut short,
// and no other process opened the file to write while the lease held.
bool HostPlatform::intact(RenamedAway& away) {
  const OpenFile* reading = find(away.reading);
  if (reading != nullptr && reading->file.view_cut()) return false;
  if (away.leased && calls_.get_lease(away.reading) != F_RDLCK) {
    calls_.set_lease(away.reading, F_UNLCK);  // the other process goes on at once
    away.leased = false;
    away.lease_broken = true;
  }
  return !away.lease_broken;
}

HostPlatform::RenamedAway* HostPlatform::renamed_to(const std::string& backup_key) {
  for (auto& [key, away] : renamed_) {
    if (away.backup_key == backup_key) return &away;
  }
  return nullptr;
}

HostPlatform::RenamedAway* HostPlatform::read_through(FileHandle h) {
  for (auto& [key, away] : renamed_) {
    if (away.reading == h && h != kNoHandle) return &away;
  }
  return nullptr;
}

bool HostPlatform::changed_since_opened(FileHandle h) {
  RenamedAway* away = read_through(h);
  return away != nullptr && (!intact(*away) || !still_as_read(calls_, away->read));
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

// What the new listing keeps of the one read: its owner, group, bits and ACL; of a
// symbolic link's, its owner, group and bits.
std::optional<FileAttributes> HostPlatform::attributes_of_read(const RenamedAway& away) {
  if (away.reading == kNoHandle) return std::nullopt;
  if (!away.read.name.symlink) return attributes_of(calls_, away.reading);
  struct stat st {};
  if (calls_.fstat(away.reading, &st) != 0) return std::nullopt;
  return FileAttributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
}

void HostPlatform::note_named(const NewFile& file) {
  if (file.replaces_read) {
    // The name bears a plain file now, whatever it was (a symbolic link).
    names_.note_removed(file.folder, file.name);
    names_.note_added(file.folder,
                      {file.name, upper_ascii(file.name), EntryType::RegularFile, false});
  } else if (!file.replaces) {
    names_.note_added(file.folder,
                      {file.name, upper_ascii(file.name), EntryType::RegularFile, false});
  }
  names_.note_seen(file.key, file.name);
  changed_folders_.insert(file.folder);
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
  const auto away = renamed_.find(where.key);
  if (away != renamed_.end()) {
    // The listing being read still bears the name: the new file takes it only over
    // that file (host/listing_swap.h). Whatever its bits, it is no file to refuse.
    file->replaces_read = true;
    file->name = existing != nullptr
                     ? existing->name
                     : (seen != nullptr ? *seen : styled_like(where.component, "x"));
    if (!away->second.given_back) keeps = attributes_of_read(away->second);
  } else if (existing != nullptr) {
    const PlatformStatus held = hold_for_replacing(*existing, *file, keeps);
    if (!held.ok()) return {kNoHandle, held};
  } else {
    file->name = seen != nullptr ? *seen : styled_like(where.component, "x");
  }
  names_.note_seen(where.key, file->name);

  const auto made = new_files_.make_in(where.folder, file->temporary);
  if (!made.ok()) {
    new_files_.release(kNoHandle, *file);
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
  if (where.existing.empty()) {
    // A listing renamed late still lies under its own name.
    RenamedAway* away = renamed_to(where.key);
    if (away == nullptr || away->read.linked) return {kNoHandle, failed(FailureKind::FileNotFound)};
    const auto listing = names_.resolve(away->listing_key);
    if (!listing.ok()) return {kNoHandle, listing.status};
    const auto opened = open_for_reading(listing.value);
    if (opened.ok()) start_reading(*away, opened.value);
    return opened;
  }
  names_.note_seen(where.key, where.existing);
  const auto opened = open_for_reading(where);
  if (RenamedAway* away = renamed_to(where.key); opened.ok() && away != nullptr) {
    start_reading(*away, opened.value);
  }
  return opened;
}

PlatformResult<FileHandle> HostPlatform::create_file(std::string_view full_name) {
  return open_for_writing(full_name, true);
}

PlatformResult<std::size_t> HostPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  OpenFile* open = find(h);
  if (open == nullptr) return {0, failed(FailureKind::AccessDenied)};
  // A listing cut short while it is read ends there; that it changed is told apart.
  if (open->file.view_cut() && read_through(h) != nullptr) return {0, {}};
  return open->file.read(into);
}

PlatformResult<std::span<const std::uint8_t>> HostPlatform::view_rest(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr || open->writing) return {{}, failed(FailureKind::AccessDenied)};
  return {open->file.view_all(), {}};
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
  if (open.writing) new_files_.release(h, *open.writing);
  if (RenamedAway* away = read_through(h)) {
    away->reading = kNoHandle;  // its lease goes with it
    away->leased = false;
  }
  calls_.close(h);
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
    if (status.ok() && calls_.fdatasync(h) != 0) status = errno_status();
    if (status.ok() && file.replaces_read) {
      RenamedAway& away = renamed_.at(file.key);
      status = swap_.name_over(h, file, away.read, [&] { return intact(away); });
      if (status.ok()) renamed_.erase(file.key);
    } else if (status.ok()) {
      status = new_files_.give_name(h, file);
    }
    if (status.ok()) note_named(file);
  }
  if (open->writing) new_files_.release(h, *open->writing);
  if (RenamedAway* away = read_through(h)) {
    away->reading = kNoHandle;
    away->leased = false;
  }
  if (calls_.close(h) != 0 && !was_interrupted(errno) && status.ok()) status = errno_status();
  open_.erase(h);
  return status;
}

void HostPlatform::discard(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return;
  open->file.wait_for_writes();  // no write may outlive the descriptor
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
  if (from.folder != to.folder) return move(from, to, name);

  // In its own folder the file takes the new name as a second one, so that its own
  // name never stands empty: a new file takes that name over it, unchanged, at its
  // close (host/listing_swap.h), or rename_back gives the second name up.
  const std::string old_path = from.path();
  const std::string new_path = to.folder + "/" + name;
  RenamedAway away;
  away.listing_key = from.key;
  away.backup_key = to.key;
  away.read.path = old_path;
  away.read.backup_path = new_path;
  if (link_while_named(old_path, new_path)) {
    away.read.linked = true;
    away.given = state_at(calls_, new_path).value_or(FileState{});
    names_.note_added(to.folder, {name, upper_ascii(name), from.type, from.symlink});
    changed_folders_.insert(to.folder);
  } else {
    if (!cannot_make_hard_links(errno)) return rename_status_from_errno(errno);
    // No second name to be had (a file of another user where hard links are
    // protected, a file system without them): the names change at the close, back to
    // back. Here only whether they may.
    if (calls_.may_write(to.folder.c_str()) != 0) return rename_status_from_errno(errno);
    away.given = state_at(calls_, old_path).value_or(FileState{});
  }
  names_.note_seen(to.key, name);
  away.given_back = given_back_.count(from.key) != 0;
  renamed_[from.key] = std::move(away);
  return {};
}

// Gives the file at `old_path` the second name. A file that another program replaces
// by a rename between the look-up and the link is gone when linked (ENOENT), though
// the name still stands: the link is tried again on what the name holds now.
bool HostPlatform::link_while_named(const std::string& old_path, const std::string& new_path) {
  constexpr int kTries = 10;
  for (int tried = 1;; ++tried) {
    if (calls_.link(old_path.c_str(), new_path.c_str()) == 0) return true;
    if (errno != ENOENT || tried == kTries || !state_at(calls_, old_path)) return false;
  }
}

// Renames without replacing, the folders' listings kept true.
PlatformStatus HostPlatform::move(const HostName& from, const HostName& to,
                                  const std::string& name) {
  const PlatformStatus moved = new_files_.move_noreplace(from.path(), to.folder + "/" + name);
  if (!moved.ok()) return moved;
  names_.note_removed(from.folder, from.existing);
  names_.note_added(to.folder, {name, upper_ascii(name), from.type, from.symlink});
  names_.note_seen(to.key, name);
  changed_folders_.insert(from.folder);
  changed_folders_.insert(to.folder);
  return {};
}

PlatformStatus HostPlatform::rename_back(std::string_view backup, std::string_view listing) {
  const auto from_resolved = names_.resolve(backup);
  if (!from_resolved.ok()) return from_resolved.status;
  const auto to_resolved = names_.resolve(listing);
  if (!to_resolved.ok()) return to_resolved.status;
  const HostName& from = from_resolved.value;
  const HostName& to = to_resolved.value;
  const auto away = renamed_.find(to.key);
  if (away != renamed_.end()) {
    // The listing kept its name: only the second one goes, where it still names the
    // file it was given.
    const ReadListing& read = away->second.read;
    const auto named = state_at(calls_, read.backup_path);
    if (read.linked && named && same_file(*named, away->second.given) &&
        calls_.unlink(read.backup_path.c_str()) == 0) {
      names_.note_removed(from.folder, read.backup_path.substr(from.folder.size() + 1));
      changed_folders_.insert(from.folder);
    }
    renamed_.erase(away);
    return {};
  }
  // Nothing of this run bears the backup's name beside the listing's: the backup
  // takes the listing's name, never over another file.
  if (from.existing.empty()) return failed(FailureKind::FileNotFound);
  if (!to.existing.empty() || to.component.empty()) return failed(FailureKind::AccessDenied);
  names_.note_seen(from.key, from.existing);
  const PlatformStatus moved = move(from, to, styled_like(to.component, from.existing));
  if (moved.ok()) given_back_.insert(to.key);
  return moved;
}

PlatformResult<NameAlias> HostPlatform::alias_of(std::string_view name, std::string_view other) {
  const auto first = names_.resolve(name);
  if (!first.ok()) return {NameAlias::None, first.status};
  const auto second = names_.resolve(other);
  if (!second.ok()) return {NameAlias::None, second.status};
  if (first.value.existing.empty()) return {NameAlias::None, {}};
  const std::string path = first.value.path();
  if (calls_.is_mount_root(path.c_str()) == 1) return {NameAlias::MountPoint, {}};
  if (!first.value.symlink || second.value.existing.empty()) return {NameAlias::None, {}};
  struct stat led_to {};
  struct stat named {};
  if (calls_.stat(path.c_str(), &led_to) != 0) return {NameAlias::None, {}};
  if (calls_.link_stat(second.value.path().c_str(), &named) != 0) {
    return {NameAlias::None, errno_status()};
  }
  const bool same = led_to.st_dev == named.st_dev && led_to.st_ino == named.st_ino;
  return {same ? NameAlias::SymbolicLink : NameAlias::None, {}};
}

// Two runs, of this board or of another whose control file names the same folder,
// never handle one area at once.
PlatformStatus HostPlatform::hold_folder(std::string_view full_name) {
  // The folder itself, not yet read: what it holds is read once it is held.
  const std::size_t last = full_name.find_last_of("\\/");
  const auto resolved =
      names_.resolve(full_name.substr(0, last == std::string_view::npos ? 0 : last + 1));
  if (!resolved.ok()) return {};  // the area's own steps say what is wrong
  const std::string folder = resolved.value.folder;
  if (held_folder_.fd >= 0 && held_folder_.path == folder) return {};
  let_folder_go();
  const int fd = calls_.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  for (long waited = 0;; waited += kFolderPause) {
    if (calls_.lock_exclusive(fd) == 0) {
      held_folder_ = {folder, fd};
      names_.forget(folder);  // another run may have changed it before it was held
      return {};
    }
    // A file system without these locks holds nobody off: the board's hold stands alone.
    if (!held_by_another_process(errno)) break;
    // A run told to stop waits no longer: the driver stops before it reports this.
    if (waited >= kLongestFolderWait || stop_signal_caught() != 0) {
      calls_.close(fd);
      return failed(FailureKind::SharingViolation);
    }
    calls_.pause_for(kFolderPause);
  }
  calls_.close(fd);
  return {};
}

void HostPlatform::let_folder_go() {
  if (held_folder_.fd >= 0) calls_.close(held_folder_.fd);
  held_folder_ = {};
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
