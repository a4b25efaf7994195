#include "host/host_platform.h"

#include <cerrno>

#include "host/refusal_causes.h"
#include "platform/bytes.h"
#include "posix/errno_table.h"

namespace kestrune {

namespace {

PlatformStatus failed(FailureKind kind) {
  return PlatformStatus::failed(kind);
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

HostPlatform::HostPlatform(const std::vector<DriveFolder>& drives,
                           const std::string& working_directory, const SystemCalls& calls)
    : HostPlatform(DriveSettings{drives, working_directory, {}}, calls) {}

HostPlatform::HostPlatform(DriveSettings drives, const SystemCalls& calls)
    : calls_(calls, &held_path_),
      memory_(calls),
      drives_(std::move(drives), calls),
      names_(calls_, drives_.folders()),
      new_files_(calls_) {}

HostPlatform::~HostPlatform() {
  while (!open_.empty())
    discard(open_.begin()->first);
  for (const auto& named : named_files_)
    calls_.close(named.second);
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
  if (fd < 0) {
    const int error = errno;
    PlatformStatus refused = errno_status();
    if (error == EACCES && folder_not_searchable(calls_, where.folder)) {
      refused = refused.because(RefusalCause::FolderNotSearchable);
    }
    return {kNoHandle, refused};
  }
  struct stat st {};
  if (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    calls_.close(fd);
    return {kNoHandle, failed(FailureKind::AccessDenied)};
  }
  if (!lock_shared_file(calls_, fd, F_RDLCK)) {
    calls_.close(fd);
    return {kNoHandle,
            failed(FailureKind::SharingViolation).because(RefusalCause::LockedElsewhere)};
  }
  open_.emplace(fd, OpenFile(HostFile(calls_, fd)));
  return {fd, {}};
}

// Whether the read of a file's bytes laid in memory was cut short.
bool HostPlatform::view_cut(FileHandle h) {
  const OpenFile* open = find(h);
  return open != nullptr && open->file.view_cut();
}

bool HostPlatform::changed_since_opened(FileHandle h) {
  return naming_.changed_since_opened(h, view_cut(h));
}

// The existing file that a new one is to replace: a regular file that its owner may
// write, held against other processes as a file being written would be.
PlatformStatus HostPlatform::hold_for_replacing(const FolderEntry& existing, NewFile& file,
                                                std::optional<FileAttributes>& keeps) {
  const std::string path = file.folder + "/" + existing.name;
  struct stat st {};
  if (existing.type != EntryType::RegularFile || calls_.stat(path.c_str(), &st) != 0) {
    return failed(FailureKind::AccessDenied);
  }
  if (!owner_may_write(st)) {
    return failed(FailureKind::AccessDenied).because(RefusalCause::FileReadOnly);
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
    return failed(FailureKind::SharingViolation).because(RefusalCause::LockedElsewhere);
  }
  keeps = attributes_of(calls_, file.guard);
  return {};
}

void HostPlatform::note_named(const NewFile& file, int fd) {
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
  // Kept open, while few, to be flushed at the end: the very file, whatever bears its
  // name by then, open to read only (a writer, the run itself too, would hold off the
  // lease of a run that reads it again), without the locks of the descriptor written.
  if (++files_named_ <= kMostSingleFlushes) {
    const int kept = calls_.open(descriptor_path(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (kept >= 0) {
      named_files_.emplace_back(file.folder, kept);
    } else {
      flushed_whole_.insert(file.folder);
    }
  }
}

PlatformResult<FileHandle> HostPlatform::open_for_writing(std::string_view full_name, bool create) {
  // A new file under the name of a listing being read takes the name over that file;
  // under any other name of a rename that waits, it comes after the rename.
  const ListingTransaction* pending = naming_.touching(names_.key_of(full_name));
  if (pending != nullptr &&
      !(pending->listing_key == names_.key_of(full_name) && pending->reading >= 0)) {
    if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) {
      return {kNoHandle, settled};
    }
  }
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
  if (const ListingTransaction* read = naming_.by_listing(where.key)) {
    // The listing being read still bears the name: the new file takes it only over
    // that file (naming/listing_naming.h). Whatever its bits, it is no file to refuse.
    file->replaces_read = true;
    file->name = read->listing_name;
    if (!read->given_back) keeps = naming_.attributes_of_read(*read);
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
    return {kNoHandle, explain_refusal(calls_, made.status, where.folder)};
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
  if (ListingTransaction* read = naming_.by_backup(where.key)) {
    // A listing renamed to its backup lies under its own name until the new one takes
    // it: it is read there.
    const auto listing = names_.resolve(read->listing_key);
    if (!listing.ok()) return {kNoHandle, listing.status};
    // Taken away since the rename (another program removes it to make it anew): it
    // changed, and is read again once it stands.
    const auto taken_away = [&] {
      names_.forget(listing.value.folder);
      return PlatformResult<FileHandle>{kNoHandle, PlatformStatus::changed()};
    };
    if (listing.value.existing.empty()) return taken_away();
    const auto opened = open_for_reading(listing.value);
    if (opened.status.kind == FailureKind::FileNotFound) return taken_away();
    if (opened.ok()) naming_.start_reading(*read, opened.value);
    return opened;
  }
  if (naming_.touching(where.key) != nullptr) {
    if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) {
      return {kNoHandle, settled};
    }
    return open_file(full_name, access);
  }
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
  // A listing cut short while it is read ends there; that it changed is told apart.
  // One look at the file serves both.
  const bool cut = open->file.view_cut();
  if (cut && naming_.read_through(h) != nullptr) return {0, {}};
  return open->file.read(into, cut);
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

// Gives the handle up with all it holds; how closing its descriptor went.
PlatformStatus HostPlatform::release(FileHandle h, OpenFile& open) {
  if (open.writing) new_files_.release(h, *open.writing);
  naming_.stop_reading(h);
  if (run_hold_ == h) run_hold_ = -1;
  const PlatformStatus closed =
      calls_.close(h) == 0 || was_interrupted(errno) ? PlatformStatus{} : errno_status();
  open_.erase(h);
  return closed;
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
      status = name_over_the_read(h, file);
    } else if (status.ok()) {
      status = new_files_.give_name(h, file);
    }
    status = explain_refusal(calls_, status, file.folder, file.name);
    if (status.ok()) note_named(file, h);
  }
  const PlatformStatus closed = release(h, *open);
  return status.ok() ? closed : status;
}

// The new listing takes the name of the one read (naming/listing_naming.h). Where that
// changed meanwhile, the folder is read afresh when next needed: other programs moved
// names in it, and the commit may have put names back.
PlatformStatus HostPlatform::name_over_the_read(FileHandle h, NewFile& file) {
  const ListingTransaction* read = naming_.by_listing(file.key);
  if (read == nullptr) return failed(FailureKind::AccessDenied);
  const FolderEntry backup{read->backup_name, upper_ascii(read->backup_name),
                           EntryType::RegularFile, read->name.symlink};
  const std::string backup_key = read->backup_key;
  const auto committed = naming_.commit(h, file, read->reading >= 0 && view_cut(read->reading));
  // Names may have moved in the folder whatever the outcome.
  changed_folders_.insert(file.folder);
  // A backup made as a copy is not held open: its file system is flushed whole.
  if (committed.backup_made) flushed_whole_.insert(file.folder);
  if (committed.status.ok() && committed.backup_named) {
    names_.note_added(file.folder, backup);
    names_.note_seen(backup_key, backup.name);
  } else if (!committed.status.ok()) {
    names_.forget(file.folder);
  }
  return committed.status;
}

void HostPlatform::discard(FileHandle h) {
  OpenFile* open = find(h);
  if (open == nullptr) return;
  open->file.wait_for_writes();  // no write may outlive the descriptor
  release(h, *open);
}

PlatformStatus HostPlatform::hold_for_run(FileHandle h) {
  if (calls_.lock_exclusive(h) == 0) {
    run_hold_ = h;
    return {};
  }
  if (held_by_another_process(errno)) return failed(FailureKind::SharingViolation);
  // A lock that cannot be taken at all (ENOLCK on a network file system): the run
  // does not go on unheld.
  return refusal_status_from_errno(errno);
}

PlatformStatus HostPlatform::hold_for_reading(FileHandle h) {
  if (calls_.lock_shared(h) == 0) return {};
  return held_by_another_process(errno) ? failed(FailureKind::SharingViolation) : PlatformStatus{};
}

// The folder flushed by itself: true where it is, or where it failed (the failure in
// `failure`); false where it cannot be.
bool HostPlatform::flush_folder(const std::string& folder, PlatformStatus& failure) {
  const int fd = calls_.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;  // the flush of its file system meets why
  const bool flushed = flush_alone(fd, failure);
  calls_.close(fd);
  return flushed;
}

// As flush_folder, for an open file or folder.
bool HostPlatform::flush_alone(int fd, PlatformStatus& failure) {
  if (calls_.fsync(fd) == 0) return true;
  if (cannot_flush_alone(errno)) return false;
  if (failure.ok()) failure = errno_status();
  return true;
}

// What the run changed is on the disk once each new file (its owner and mode: its bytes
// were flushed before it took its name) and then each folder changed is flushed. Where
// that is many flushes, or one of them cannot be made by itself, the file system that
// holds the folder is flushed whole instead: once for each file system, however many
// folders it holds, though it also writes out what other programs wrote to it.
PlatformStatus HostPlatform::flush_changes() {
  std::set<std::string> whole = std::move(flushed_whole_);  // flushed with their file system
  flushed_whole_.clear();
  const bool few = files_named_ + changed_folders_.size() <= kMostSingleFlushes;
  PlatformStatus failure;
  for (const auto& [folder, fd] : named_files_) {
    if (!few || !flush_alone(fd, failure)) whole.insert(folder);
    calls_.close(fd);
  }
  for (const std::string& folder : changed_folders_) {
    if (!few || (whole.count(folder) == 0 && !flush_folder(folder, failure))) whole.insert(folder);
  }
  named_files_.clear();
  files_named_ = 0;
  changed_folders_.clear();
  const PlatformStatus flushed = flush_file_systems(whole);
  return failure.ok() ? flushed : failure;
}

PlatformStatus HostPlatform::flush_file_systems(const std::set<std::string>& folders) {
  std::map<dev_t, std::string> file_systems;
  PlatformStatus first;
  for (const std::string& folder : folders) {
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
  return first;
}

bool HostPlatform::is_console(StandardStream stream) {
  return calls_.is_terminal(static_cast<int>(stream)) == 1;
}

}  // namespace kestrune
