/*
 * Finds the host entries that the board's drive names stand for, whatever the case of their
 * letters on the host. A folder is read when first needed, sorted by upper-case name and kept in
 * `folders_`; `resolve` walks a name part by part through these lists, and `host_path` builds on
 * it. After a change on disk, `note_added` and `note_removed` keep a list in step, since it is not
 * read again. Temporary files met in a reading go to `leftovers_` instead, where
 * `remove_leftovers` finds them, so it does nothing for a folder not yet read.
 */
#include "host/host_names.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "naming/new_files.h"
#include "platform/bytes.h"
#include "posix/errno_table.h"
#include "posix/file_state.h"

namespace kestrune {

namespace {

// Names that differ only in case stand side by side, in byte order: README before Readme. The
// search in `resolve` needs this order, and it makes the choice between such names the same in
// each run.
bool entry_before(const FolderEntry& a, const FolderEntry& b) {
  return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
}

EntryType type_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISREG(mode)) return EntryType::RegularFile;
  return EntryType::Other;
}

}  // namespace

// Each letter takes the case of the model's letter at its position, else of the nearest letter to
// the left, else to the right; positions past the model's end use its last one. REPORT.TXT styled
// like Ab1 gives Report.txt. A model without letters gives lower case.
std::string styled_like(std::string_view component, std::string_view model) {
  auto lower_at = [&](std::size_t i) {
    if (model.empty()) return true;
    std::size_t j = std::min(i, model.size() - 1);
    for (std::size_t k = j + 1; k-- > 0;) {
      if (is_letter(model[k])) return is_lower(model[k]);
    }
    for (std::size_t k = j + 1; k < model.size(); ++k) {
      if (is_letter(model[k])) return is_lower(model[k]);
    }
    return true;
  };
  std::string out(component);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (is_letter(out[i])) out[i] = lower_at(i) ? to_lower(out[i]) : to_upper(out[i]);
  }
  return out;
}

// A folder that another program changes while it is read (an upload processor moving
// a new listing into place) may not show an entry that was there all along: it is
// read again until it reads the same before and after, a few times at most.
PlatformStatus HostNames::read_folder(const std::string& folder, std::vector<FolderEntry>& into) {
  constexpr int kReadings = 5;
  for (int reading = 1;; ++reading) {
    auto before = state_led_to(calls_, folder);
    // The state compared later must be the one just before the reading, so it is taken again after
    // a wait.
    if (before && wait_past_the_tick(calls_, *before)) before = state_led_to(calls_, folder);
    into.clear();
    const PlatformStatus status = read_folder_once(folder, into);
    // Without a state from before there is nothing to compare, so one reading has to do. The fifth
    // is accepted even if the folder is still changing.
    if (!status.ok() || !before || reading == kReadings) return status;
    const auto after = state_led_to(calls_, folder);
    if (after && unchanged(*before, *after)) return status;
  }
}

PlatformStatus HostNames::read_folder_once(const std::string& folder,
                                           std::vector<FolderEntry>& into) {
  // A repeated reading would otherwise list the same temporary names twice.
  leftovers_.erase(folder);
  DIR* const opened = calls_.opendir(folder.c_str());
  if (opened == nullptr) return folder_status_from_errno(errno);
  const auto close_dir = [this](DIR* d) { calls_.closedir(d); };
  const std::unique_ptr<DIR, decltype(close_dir)> dir(opened, close_dir);
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = calls_.readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return folder_status_from_errno(errno);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (is_temporary_name(name)) {
      leftovers_[folder].push_back(name);
      continue;
    }
    FolderEntry e{name, upper_ascii(name), EntryType::Other, entry->d_type == DT_LNK};
    if (entry->d_type == DT_DIR) {
      e.type = EntryType::Directory;
    } else if (entry->d_type == DT_REG) {
      e.type = EntryType::RegularFile;
    } else if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && !look_at(path, e)) {
      continue;
    }
    into.push_back(std::move(e));
  }
  std::sort(into.begin(), into.end(), entry_before);
  return {};
}

// The type of an entry that the folder gives none for (some file systems do not), or
// of what a link leads to. False for an entry that names nothing: gone meanwhile, or a
// link that leads nowhere. One that cannot be looked at is Unreadable.
bool HostNames::look_at(const std::string& path, FolderEntry& e) {
  struct stat st {};
  // False drops the entry from the listing; true keeps it with the reason, which `resolve` returns
  // when the name is asked for.
  const auto unreadable = [&](int error_number) {
    if (folder_is_missing(error_number)) return false;
    e.type = EntryType::Unreadable;
    e.unreadable = refusal_status_from_errno(error_number);
    return true;
  };
  // An entry of unknown type may itself be a link, so that is settled first. For a link, `st` is
  // then filled again from its target, whose type is the one that counts.
  if (!e.symlink) {
    if (calls_.link_stat(path.c_str(), &st) != 0) return unreadable(errno);
    e.symlink = S_ISLNK(st.st_mode);
  }
  if (e.symlink && calls_.stat(path.c_str(), &st) != 0) return unreadable(errno);
  e.type = type_of(st.st_mode);
  return true;
}

// A temporary file left by a run that ended without finishing it. One still in use is
// held by its run (a lock on it), and stays.
void HostNames::remove_stale_temporary(const std::string& path) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a FIFO,
  // which the check for a regular file then turns away.
  const int fd = calls_.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  const bool stale =
      calls_.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && calls_.lock_exclusive(fd) == 0;
  // Removed while the lock is still held; closing the file first would give the lock up.
  if (stale) calls_.unlink(path.c_str());
  calls_.close(fd);
}

void HostNames::remove_leftovers(const std::string& folder) {
  const auto found = leftovers_.find(folder);
  if (found == leftovers_.end()) return;
  for (const std::string& name : found->second)
    remove_stale_temporary(folder + "/" + name);
  leftovers_.erase(found);
}

// A failed reading is not kept, so the next call tries again. The pointer leads to the kept list
// itself: a later `note_added` or `note_removed` changes what the caller sees.
PlatformResult<const std::vector<FolderEntry>*> HostNames::entries(const std::string& folder) {
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    std::vector<FolderEntry> read;
    const PlatformStatus status = read_folder(folder, read);
    if (!status.ok()) return {nullptr, status};
    it = folders_.emplace(folder, std::move(read)).first;
  }
  return {&it->second, {}};
}

// `component` must be upper case already. A folder that cannot be read gives an empty result, just
// as one without a match does.
std::vector<std::string> HostNames::all_named(const std::string& folder,
                                              std::string_view component) {
  std::vector<std::string> names;
  const auto listed = entries(folder);
  if (!listed.ok() || component.empty()) return names;
  for (const FolderEntry& e : *listed.value) {
    if (e.upper == component) names.push_back(e.name);
  }
  return names;
}

// Compares the host's own spelling, case included. The entry returned lies inside the kept list,
// so it must not be used after that list changes.
const FolderEntry* HostNames::exact(const std::string& folder, std::string_view name) {
  const auto listed = entries(folder);
  if (!listed.ok()) return nullptr;
  for (const FolderEntry& e : *listed.value) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Expects the parts after the drive in upper case, as they are compared with `upper` unchanged.
// For C:\DOCS\A.TXT the first part runs from 3 to 7 and moves `folder` down, the second starts at
// 8 and is the last. A last part that does not exist is still a success, with `existing` empty, so
// a caller can create it; a missing folder before it is path not found.
PlatformResult<HostName> HostNames::resolve(std::string_view full_name) {
  const PlatformStatus not_found = PlatformStatus::failed(FailureKind::PathNotFound);
  if (full_name.size() < 3 || full_name[1] != ':' || !is_separator(full_name[2])) {
    return {{}, not_found};
  }
  const auto drive = drives_.find(to_upper(full_name[0]));
  if (drive == drives_.end()) return {{}, not_found};

  HostName out;
  out.key = key_of(full_name);
  std::string folder = drive->second;
  std::size_t start = 3;
  for (;;) {
    std::size_t end = start;
    while (end < full_name.size() && !is_separator(full_name[end]))
      ++end;
    const std::string_view component = full_name.substr(start, end - start);
    const bool last = end == full_name.size();
    if (!last && (component.empty() || component == "." || component == "..")) {
      return {{}, not_found};
    }
    const FolderEntry* found = nullptr;
    if (!component.empty()) {
      const auto listed = entries(folder);
      if (!listed.ok()) return {{}, listed.status};
      const auto& list = *listed.value;
      auto it = std::lower_bound(
          list.begin(), list.end(), component,
          [](const FolderEntry& e, std::string_view upper) { return e.upper < upper; });
      // Several entries may share the upper-case name. With a file DOCS and a folder Docs, C:\DOCS
      // finds the file, while C:\DOCS\A.TXT passes over it to the folder.
      for (; it != list.end() && it->upper == component; ++it) {
        // An entry of this name that could not be looked at leaves the look-up undone.
        if (it->type == EntryType::Unreadable) return {{}, it->unreadable};
        // A part before the last one only matches a folder.
        if (last || it->type == EntryType::Directory) {
          found = &*it;
          break;
        }
      }
    }
    if (last) {
      out.folder = folder;
      out.component.assign(component);
      if (found != nullptr) {
        out.existing = found->name;
        out.type = found->type;
        out.symlink = found->symlink;
      }
      return {std::move(out), {}};
    }
    if (found == nullptr) return {{}, not_found};
    folder += (folder == "/" ? "" : "/") + found->name;
    start = end + 1;
  }
}

// Existing parts get their host spelling; from the first one that does not resolve, the rest is
// put in lower case. With drive C on /srv and only Docs there, C:\DOCS\NEW\A.TXT gives
// /srv/Docs/new/a.txt. A name without a known drive gives an empty string.
std::string HostNames::host_path(std::string_view full_name) {
  if (full_name.size() < 3 || full_name[1] != ':') return {};
  const auto drive = drives_.find(to_upper(full_name[0]));
  if (drive == drives_.end()) return {};
  std::string path = drive->second;
  bool exists = true;  // so far as the path has come
  for (std::size_t start = 3; start < full_name.size();) {
    std::size_t end = start;
    while (end < full_name.size() && !is_separator(full_name[end]))
      ++end;
    const std::string_view component = full_name.substr(start, end - start);
    if (component.empty()) break;
    std::string name;
    if (exists) {
      // Each round resolves the name from the drive down to this part, which the kept lists make
      // cheap.
      const auto resolved = resolve(full_name.substr(0, end));
      exists = resolved.ok() && !resolved.value.existing.empty();
      if (exists) name = resolved.value.existing;
    }
    if (!exists) name = styled_like(component, "x");
    if (!path.ends_with('/')) path += '/';
    path += name;
    start = end + 1;
  }
  return path;
}

// Only the separators are made alike, so C:/A and C:\A share a key; names that differ in case do
// not.
std::string HostNames::key_of(std::string_view full_name) {
  std::string key(full_name);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

const std::string* HostNames::seen(const std::string& key) const {
  const auto it = seen_.find(key);
  return it == seen_.end() ? nullptr : &it->second;
}

void HostNames::note_added(const std::string& folder, const FolderEntry& entry) {
  const auto it = folders_.find(folder);
  if (it == folders_.end()) return;  // read afresh when first needed
  auto& list = it->second;
  // Inserting at the sorted place keeps the search in `resolve` valid. Nothing checks for the
  // name, so one already listed would stand there twice.
  list.insert(std::upper_bound(list.begin(), list.end(), entry, entry_before), entry);
}

// Matches the exact host spelling, so removing a.txt leaves an A.TXT beside it listed.
void HostNames::note_removed(const std::string& folder, std::string_view name) {
  const auto it = folders_.find(folder);
  if (it == folders_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const FolderEntry& e) { return e.name == name; }),
             list.end());
}

}  // namespace kestrune
