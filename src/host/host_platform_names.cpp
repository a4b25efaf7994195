// HostPlatform's services on names: deleting and renaming files, the questions about
// names, the hold on an area's folder, and the searches of folders.
#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>

#include "host/dos_wildcard.h"
#include "host/host_platform.h"
#include "host/lock_holders.h"
#include "host/refusal_causes.h"
#include "platform/bytes.h"
#include "posix/errno_table.h"

namespace kestrune {

namespace {

bool owner_may_write_at(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  return calls.stat(path.c_str(), &st) == 0 && owner_may_write(st);
}

// How long a run waits for another that handles an area in the same folder.
constexpr long kFolderPause = 10'000'000;                  // ns
constexpr long kLongestFolderWait = 300L * 1'000'000'000;  // five minutes

}  // namespace

// A rename within a folder waits for the new listing (naming/listing_naming.h). Any
// other use of its names first makes it as a rename is made at once (a search of its
// folder sees it as made): the file then bears only the new name, and nobody asking
// the platform can tell the two apart.
PlatformStatus HostPlatform::settle_renames(std::string_view full_name) {
  if (!naming_.any_open()) return {};
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {};  // the service itself meets what is wrong with the name
  const HostName& where = resolved.value;
  while (ListingTransaction* pending = naming_.touching(where.key)) {
    const ListingTransaction rename = std::move(*pending);
    naming_.abandon(rename.listing_key);
    const PlatformStatus moved =
        new_files_.move_noreplace(rename.listing_path(), rename.backup_path());
    if (!moved.ok()) return explain_refusal(calls_, moved, rename.folder, rename.backup_name);
    names_.note_removed(rename.folder, rename.listing_name);
    names_.note_added(rename.folder, {rename.backup_name, upper_ascii(rename.backup_name),
                                      EntryType::RegularFile, rename.name.symlink});
    changed_folders_.insert(rename.folder);
  }
  return {};
}

PlatformStatus HostPlatform::delete_file(std::string_view full_name) {
  if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) return settled;
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return resolved.status;
  const HostName& where = resolved.value;
  if (where.existing.empty()) return PlatformStatus::failed(FailureKind::FileNotFound);
  names_.note_seen(where.key, where.existing);  // a file created there later keeps its case
  const std::string path = where.path();
  if (where.type == EntryType::Directory) return PlatformStatus::failed(FailureKind::AccessDenied);
  struct stat st {};
  if (calls_.stat(path.c_str(), &st) != 0) {
    // Gone since the folder was read (another program took it away): it is not there.
    names_.forget(where.folder);
    return errno_status();
  }
  if (!owner_may_write(st)) {
    return PlatformStatus::failed(FailureKind::AccessDenied).because(RefusalCause::FileReadOnly);
  }
  if (calls_.unlink(path.c_str()) != 0) {
    return explain_refusal(calls_, errno_status(), where.folder, where.existing);
  }
  names_.note_removed(where.folder, where.existing);
  changed_folders_.insert(where.folder);
  return {};
}

PlatformStatus HostPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  if (old_name.empty() || new_name.empty() || to_upper(old_name[0]) != to_upper(new_name[0])) {
    return PlatformStatus::failed(FailureKind::NotSameDevice);
  }
  for (const std::string_view name : {old_name, new_name}) {
    if (const PlatformStatus settled = settle_renames(name); !settled.ok()) return settled;
  }
  const auto from_resolved = names_.resolve(old_name);
  if (!from_resolved.ok()) return from_resolved.status;
  const auto to_resolved = names_.resolve(new_name);
  if (!to_resolved.ok()) return to_resolved.status;
  const HostName& from = from_resolved.value;
  const HostName& to = to_resolved.value;
  if (from.existing.empty()) return PlatformStatus::failed(FailureKind::FileNotFound);
  if (to.component.empty()) return PlatformStatus::failed(FailureKind::AccessDenied);
  const std::string name = styled_like(to.component, from.existing);
  // A name that exists in any case counts as existing, except that the run may give
  // back a name it took away itself beside a twin that differs only in case.
  const std::string* seen = names_.seen(to.key);
  const bool taken = seen != nullptr ? names_.exact(to.folder, *seen) != nullptr ||
                                           names_.exact(to.folder, name) != nullptr
                                     : !to.existing.empty();
  if (taken) return PlatformStatus::failed(FailureKind::AccessDenied);
  names_.note_seen(from.key, from.existing);
  if (from.folder != to.folder) return move(from, to, name);

  // In its own folder nothing changes yet: the listing keeps its name and is read
  // there, and the names change only when the new listing takes it over the file read
  // (naming/listing_naming.h). Here only whether they may.
  ListingTransaction begun;
  begun.listing_key = from.key;
  begun.backup_key = to.key;
  begun.folder = to.folder;
  begun.listing_name = from.existing;
  begun.backup_name = name;
  switch (naming_.begin(std::move(begun))) {
    case ListingNaming::Begun::Refused:
      return explain_refusal(calls_, rename_status_from_errno(errno), to.folder, name);
    case ListingNaming::Begun::BackupMadeMeanwhile:
      names_.forget(to.folder);
      return PlatformStatus::changed();
    case ListingNaming::Begun::Begun:
      break;
  }
  names_.note_seen(to.key, name);
  return {};
}

// Renames without replacing, the folders' listings kept true.
PlatformStatus HostPlatform::move(const HostName& from, const HostName& to,
                                  const std::string& name) {
  const PlatformStatus moved = new_files_.move_noreplace(from.path(), to.folder + "/" + name);
  if (!moved.ok()) return explain_refusal(calls_, moved, to.folder, name);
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
  if (naming_.by_listing(to.key) != nullptr) {
    naming_.abandon(to.key);  // the listing kept its name all along
    return {};
  }
  // Nothing of this run bears the backup's name beside the listing's: the backup
  // takes the listing's name, never over another file.
  if (from.existing.empty()) return PlatformStatus::failed(FailureKind::FileNotFound);
  if (!to.existing.empty() || to.component.empty())
    return PlatformStatus::failed(FailureKind::AccessDenied);
  names_.note_seen(from.key, from.existing);
  const PlatformStatus moved = move(from, to, styled_like(to.component, from.existing));
  if (moved.ok()) naming_.note_given_back(to.key);
  return moved;
}

PlatformResult<NameAlias> HostPlatform::alias_of(std::string_view name, std::string_view other) {
  for (const std::string_view either : {name, other}) {
    if (const PlatformStatus settled = settle_renames(either); !settled.ok()) {
      return {NameAlias::None, settled};
    }
  }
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
  const bool same = same_file(led_to, named);
  return {same ? NameAlias::SymbolicLink : NameAlias::None, {}};
}

// The host folder of a name's folder, not yet read: what it holds is read once it is
// held. Nothing where it cannot be told: the area's own steps say what is wrong.
std::optional<std::string> HostPlatform::folder_to_hold(std::string_view full_name) {
  const std::size_t last = full_name.find_last_of("\\/");
  const auto resolved =
      names_.resolve(full_name.substr(0, last == std::string_view::npos ? 0 : last + 1));
  if (!resolved.ok()) return std::nullopt;
  return resolved.value.folder;
}

void HostPlatform::remove_leftovers(std::string_view full_name) {
  const std::optional<std::string> folder = folder_to_hold(full_name);
  if (!folder || !names_.entries(*folder).ok()) return;
  names_.remove_leftovers(*folder);
}

// The folder of a name opened to be held, the folder held before let go; no descriptor
// where there is nothing to hold (a folder that cannot be told or opened, or the one
// held already).
HostPlatform::HeldFolder HostPlatform::open_folder_to_hold(std::string_view full_name) {
  const std::optional<std::string> folder = folder_to_hold(full_name);
  if (!folder || (held_folder_.fd >= 0 && held_folder_.path == *folder)) return {};
  let_folder_go();
  return {*folder, calls_.open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
}

void HostPlatform::take_hold(const HeldFolder& opened) {
  held_folder_ = opened;
  names_.forget(opened.path);  // another run may have changed it before it was held
}

// Two runs, of this board or of another whose control file names the same folder,
// never handle one area at once.
PlatformStatus HostPlatform::hold_folder(std::string_view full_name, FolderWait& wait) {
  const HeldFolder opened = open_folder_to_hold(full_name);
  const int fd = opened.fd;
  if (fd < 0) return {};
  const auto held = [&] {
    take_hold(opened);
    reach_through(fd, opened.path);
    return PlatformStatus{};
  };
  if (calls_.lock_exclusive(fd) == 0) return held();
  // A file system without these locks holds nobody off: the board's hold stands alone.
  if (!held_by_another_process(errno)) {
    calls_.close(fd);
    return {};
  }
  wait.waiting_for(flock_holder_of(calls_, fd), kLongestFolderWait / 1'000'000'000L);
  // The board's next run may start while this one waits; it then waits for the
  // folders this one holds, as this one waits for it.
  if (run_hold_ >= 0) calls_.unlock(run_hold_);
  bool taken = false;
  for (long waited = 0; waited < kLongestFolderWait && !wait.given_up(); waited += kFolderPause) {
    calls_.pause_for(kFolderPause);
    if (calls_.lock_exclusive(fd) == 0) {
      taken = true;
      break;
    }
  }
  if (run_hold_ >= 0) calls_.lock_exclusive(run_hold_);
  if (taken) return held();
  calls_.close(fd);
  return PlatformStatus::failed(FailureKind::SharingViolation);
}

// A check looks at an area while no run changes it, beside other checks.
PlatformStatus HostPlatform::hold_folder_for_reading(std::string_view full_name) {
  const HeldFolder opened = open_folder_to_hold(full_name);
  const int fd = opened.fd;
  if (fd < 0) return {};
  if (calls_.lock_shared(fd) == 0) {
    take_hold(opened);
    return {};
  }
  const bool held_elsewhere = held_by_another_process(errno);
  calls_.close(fd);
  // A file system without these locks holds nobody off.
  return held_elsewhere ? PlatformStatus::failed(FailureKind::SharingViolation) : PlatformStatus{};
}

void HostPlatform::let_folder_go() {
  held_path_ = {};
  if (held_folder_.fd >= 0) calls_.close(held_folder_.fd);
  held_folder_ = {};
}

// From now on the area's calls reach the folder's names through its descriptor, where
// /proc gives the way to it: the folder held, even once another is put under its name.
// The system-call table makes most such names relative to the descriptor itself; the
// few calls that must see the descriptor's own link take the path, so /proc is to show
// that link (lstat), as it does wherever it is mounted.
void HostPlatform::reach_through(int fd, const std::string& folder) {
  const std::string through = descriptor_path(fd);
  struct stat link {};
  if (calls_.link_stat(through.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    held_path_ = {folder, through};
  }
}

PlatformResult<std::vector<std::string>> HostPlatform::case_twins(std::string_view full_name) {
  if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) return {{}, settled};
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
  // A rename in the folder that waits for its new listing is seen as made: the file
  // bears the new name alone (naming/listing_naming.h).
  const ListingTransaction* waiting = naming_.touching({}, &where.folder);
  for (const FolderEntry& e : *listed.value) {
    const bool renamed = waiting != nullptr && e.name == waiting->listing_name;
    const std::string& upper = renamed ? upper_ascii(waiting->backup_name) : e.upper;
    if (!is_short_name(upper) || !matches_pattern(where.component, upper)) continue;
    // A match that could not be looked at may be an ordinary file: the search fails.
    if (e.type == EntryType::Unreadable) return {{}, e.unreadable};
    if (e.type == EntryType::RegularFile) search.pending.push_back(upper);
  }
  // Delivered in the order of their upper-case names, from the back.
  std::sort(search.pending.begin(), search.pending.end(), std::greater<>());
  return find_next(search);
}

PlatformResult<std::string> HostPlatform::find_next(DirectorySearch& search) {
  if (search.pending.empty()) return {{}, PlatformStatus::failed(FailureKind::FileNotFound)};
  std::string name = std::move(search.pending.back());
  search.pending.pop_back();
  return {std::move(name), {}};
}

PlatformResult<std::uint8_t> HostPlatform::attributes(std::string_view full_name) {
  if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) return {0, settled};
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {0, resolved.status};
  const HostName& where = resolved.value;
  if (where.existing.empty()) return {0, PlatformStatus::failed(FailureKind::FileNotFound)};
  switch (where.type) {
    case EntryType::Directory:
      return {kFolderAttribute, {}};
    case EntryType::Other:  // no file a search finds or a run opens
      return {kSystemAttribute, {}};
    case EntryType::Unreadable:  // the look-up reports these itself
      return {0, PlatformStatus::failed(FailureKind::AccessDenied)};
    case EntryType::RegularFile:
      break;
  }
  return {owner_may_write_at(calls_, where.path()) ? kArchiveAttribute : kReadOnlyAttribute, {}};
}

// The host entry a name means, also a symbolic link that leads nowhere (which the
// folder's listing leaves out): as the folder spells it, else in either case.
SymbolicLink HostPlatform::symbolic_link(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok() || resolved.value.component.empty()) return {};
  const HostName& where = resolved.value;
  std::string lower = where.component;
  for (char& c : lower)
    c = to_lower(c);
  const std::vector<std::string> candidates = {where.existing, lower, upper_ascii(lower)};
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    const std::string path = where.folder + "/" + name;
    struct stat st {};
    if (calls_.link_stat(path.c_str(), &st) != 0) continue;
    if (!S_ISLNK(st.st_mode)) return {};
    char target[4096];
    const ssize_t n = calls_.read_link(path.c_str(), target, sizeof target);
    SymbolicLink link;
    link.is_link = true;
    if (n > 0) link.target.assign(target, static_cast<std::size_t>(n));
    link.leads_nowhere = calls_.stat(path.c_str(), &st) != 0 && errno == ENOENT;
    return link;
  }
  return {};
}

OwnerChange HostPlatform::owner_change(std::string_view full_name) {
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok() || resolved.value.existing.empty()) return {};
  struct stat st {};
  if (calls_.stat(resolved.value.path().c_str(), &st) != 0) return {};
  const uid_t user = calls_.effective_user();
  if (user == 0 || user == st.st_uid) return {};
  return {user_name(calls_, st.st_uid), user_name(calls_, user)};
}

std::string HostPlatform::folder_access(std::string_view full_name, bool search) {
  const auto resolved = names_.resolve(full_name);
  return resolved.ok() ? folder_access_words(calls_, resolved.value.folder, search) : std::string();
}

}  // namespace kestrune
