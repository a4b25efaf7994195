/*
 * Serves drive-letter file names from POSIX folders. Names that carry a path go through resolve,
 * which walks the host folders component by component and compares upper-cased host names with the
 * text it was given, so callers must pass upper case. Opening, creating, deleting and renaming
 * then work on the host path found and note its spelling in seen_names_, from which a later new
 * entry at the same name takes its letter case. Handles are bare file descriptors, and the caller
 * closes them.
 */
#include "platform/host_platform.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/bytes.h"
#include "platform/dos_wildcard.h"
#include "platform/errno_table.h"

namespace kestrune {

namespace {

// Has to be called straight after the call that failed, since any later system call may overwrite
// errno.
PlatformStatus errno_status() {
  return status_from_errno(errno);
}

enum class EntryType { Any, Directory, RegularFile };

// An entry that cannot be examined counts as not of the type; Any answers without a stat call.
bool has_type(const SystemCalls& calls, const std::string& path, EntryType type) {
  if (type == EntryType::Any) return true;
  struct stat st {};
  if (calls.stat(path.c_str(), &st) != 0) return false;
  return type == EntryType::Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Host names in a folder whose upper-cased form passes the filter, in byte order,
// so that of two names that differ only in case the upper-case one comes first.
template <class Filter>
std::vector<std::string> list_folder(const SystemCalls& calls, const std::string& folder,
                                     EntryType type, Filter keep) {
  // A folder that cannot be opened gives an empty list, the same as a folder with no matching
  // entry.
  std::vector<std::string> names;
  DIR* const opened = calls.opendir(folder.c_str());
  if (opened == nullptr) return names;
  const auto close_dir = [&](DIR* d) { calls.closedir(d); };
  // Closes the directory on every way out, an exception from a string or the vector included.
  const std::unique_ptr<DIR, decltype(close_dir)> dir(opened, close_dir);
  while (const dirent* entry = calls.readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is tested before the type, so that only matching entries cost a stat call.
    if (!keep(upper_ascii(name))) continue;
    if (has_type(calls, folder + "/" + name, type)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An exact comparison with the upper-cased host name: a component holding a lower-case letter
// matches nothing. Where "README" and "readme" both exist, the sort in list_folder makes "README"
// the one found.
std::string find_entry(const SystemCalls& calls, const std::string& folder,
                       std::string_view component, EntryType type) {
  auto names =
      list_folder(calls, folder, type, [&](const std::string& u) { return u == component; });
  return names.empty() ? std::string() : names.front();
}

// Looks at the owner's write bit alone, not at what this process may do: a file of mode 0444
// counts as read-only even for a user whom the system would let write.
bool owner_may_write(const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0;
}

// Resolving links and ".." gives drive folders and the working directory one form, so that the
// constructor can compare them as text. A folder that cannot be resolved stays as it was given.
std::string real_folder(const std::string& folder) {
  char buffer[PATH_MAX];
  return realpath(folder.c_str(), buffer) ? std::string(buffer) : folder;
}

// Takes an advisory lock on an open file, so that cooperating processes see a
// sharing conflict; locks of one process never conflict with each other.
bool lock_shared_file(const SystemCalls& calls, int fd, OpenAccess access) {
  struct flock lock {};
  lock.l_type = access == OpenAccess::ReadOnly ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Only EAGAIN and EACCES mean that another process holds the lock. Any other failure, such as a
  // file system without locks, lets the open go on unlocked.
  return calls.set_lock(fd, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

// Each letter takes the case of the model's character at the same position. With the model
// "Old.dat", "NEW1.TXT" becomes "New1.txt": N follows O, E and W follow l and d, and the last T,
// past the model's end, follows its last character.
std::string styled_like(std::string_view component, std::string_view model) {
  auto lower_at = [&](std::size_t i) {
    if (model.empty()) return true;
    std::size_t j = std::min(i, model.size() - 1);
    // Where the model has no letter at this position, the nearest one before it decides, then the
    // nearest after it. Counting down with k-- > 0 visits index 0 and stops before the unsigned
    // index wraps.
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

HostPlatform HostPlatform::from_environment() {
  std::vector<DriveFolder> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("KESTRUNE_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    // A variable set to an empty string leaves the drive unmapped.
    if (value != nullptr && *value != '\0') drives.push_back({letter, value});
  }
  char buffer[PATH_MAX];
  const std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : ".";
  if (std::none_of(drives.begin(), drives.end(), [](const auto& d) { return d.letter == 'C'; })) {
    drives.push_back({'C', cwd});
  }
  return HostPlatform(drives, cwd);
}

// Works out the current drive and directory once, from the drive folder that lies deepest above
// the working directory. With C on "/srv/bbs" and D on "/srv/bbs/utils", a start in
// "/srv/bbs/utils/new" gives drive D and directory "NEW". Where no drive holds it, C with an empty
// directory stays. The object keeps a reference to `calls`, which must outlive it.
HostPlatform::HostPlatform(const std::vector<DriveFolder>& drives,
                           const std::string& working_directory, const SystemCalls& calls)
    : calls_(calls) {
  for (const auto& d : drives)
    drives_[to_upper(d.letter)] = real_folder(d.folder);
  const std::string cwd = real_folder(working_directory);
  std::size_t deepest = 0;
  for (const auto& [letter, folder] : drives_) {
    // The character after the prefix must be a slash, or "/srv/bbs2" would count as lying in
    // "/srv/bbs". The root folder already ends in one and is let through by itself.
    const bool holds = cwd == folder || folder == "/" ||
                       (cwd.size() > folder.size() && cwd.compare(0, folder.size(), folder) == 0 &&
                        cwd[folder.size()] == '/');
    if (holds && folder.size() >= deepest) {
      deepest = folder.size();
      current_drive_ = letter;
      // Skips the folder and the slash after it. The min keeps substr from throwing where the
      // working directory is the drive folder itself.
      std::string below = cwd.substr(std::min(cwd.size(), folder == "/" ? 1 : folder.size() + 1));
      std::replace(below.begin(), below.end(), '/', '\\');
      current_directory_ = upper_ascii(below);
    }
  }
}

// Finds the host folder for all components but the last, then looks up the last one. For
// "C:\UTILS\A.TXT", UTILS must be an existing directory, while A.TXT may be missing: the status is
// still good and `existing` is empty. A name ending in a separator succeeds with an empty
// component, which callers have to handle.
HostPlatform::HostName HostPlatform::resolve(std::string_view full_name) const {
  HostName out;
  // Set first, so that each early return below reports a missing path.
  out.status = PlatformStatus::failed(FailureKind::PathNotFound);
  if (full_name.size() < 3 || full_name[1] != ':' || !is_separator(full_name[2])) return out;
  const auto drive = drives_.find(to_upper(full_name[0]));
  if (drive == drives_.end()) return out;

  out.key.assign(full_name);
  std::replace(out.key.begin(), out.key.end(), '/', '\\');
  std::string folder = drive->second;
  std::size_t start = 3;
  for (;;) {
    std::size_t end = start;
    while (end < full_name.size() && !is_separator(full_name[end]))
      ++end;
    const std::string_view component = full_name.substr(start, end - start);
    if (end == full_name.size()) {
      out.folder = folder;
      out.component.assign(component);
      if (!component.empty()) out.existing = find_entry(calls_, folder, component, EntryType::Any);
      out.status = {};
      return out;
    }
    // Dot components are refused, so a name cannot climb out of the drive's folder through its
    // parents.
    if (component.empty() || component == "." || component == "..") return out;
    const std::string sub = find_entry(calls_, folder, component, EntryType::Directory);
    if (sub.empty()) return out;
    folder += (folder == "/" ? "" : "/") + sub;
    start = end + 1;
  }
}

// The case comes from the given model, else from the host name last seen at this full name, else
// from "x", which makes every letter lower case.
std::string HostPlatform::name_for_new_entry(const HostName& where, std::string_view model) const {
  if (model.empty()) {
    const auto seen = seen_names_.find(where.key);
    if (seen != seen_names_.end()) model = seen->second;
  }
  return styled_like(where.component, model.empty() ? std::string_view("x") : model);
}

PlatformResult<FileHandle> HostPlatform::open_file(std::string_view full_name, OpenAccess access) {
  const HostName where = resolve(full_name);
  if (!where.status.ok()) return {kNoHandle, where.status};
  if (where.existing.empty()) return {kNoHandle, PlatformStatus::failed(FailureKind::FileNotFound)};
  // Noted before the checks that may still refuse the open, since the spelling on the host is
  // known either way.
  seen_names_[where.key] = where.existing;
  const std::string path = where.host_path();
  struct stat st {};
  if (calls_.stat(path.c_str(), &st) != 0) return {kNoHandle, errno_status()};
  if (S_ISDIR(st.st_mode) || (access == OpenAccess::WriteOnly && !owner_may_write(st))) {
    return {kNoHandle, PlatformStatus::failed(FailureKind::AccessDenied)};
  }
  const int flags = (access == OpenAccess::ReadOnly ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
  const int fd = calls_.open(path.c_str(), flags, 0);
  if (fd < 0) return {kNoHandle, errno_status()};
  // Only regular files are locked; a device or pipe is opened without it.
  if (S_ISREG(st.st_mode) && !lock_shared_file(calls_, fd, access)) {
    calls_.close(fd);
    return {kNoHandle, PlatformStatus::failed(FailureKind::SharingViolation)};
  }
  return {fd, {}};
}

// Empties an existing file or makes a new one, and never makes a second entry differing only in
// case, as far as resolve saw.
PlatformResult<FileHandle> HostPlatform::create_file(std::string_view full_name) {
  const HostName where = resolve(full_name);
  if (!where.status.ok()) return {kNoHandle, where.status};
  if (where.component.empty())
    return {kNoHandle, PlatformStatus::failed(FailureKind::PathNotFound)};
  std::string name = where.existing;
  int flags = O_WRONLY | O_CLOEXEC;
  if (name.empty()) {
    name = name_for_new_entry(where, {});
    // O_EXCL makes the open fail if an entry of that name has appeared since resolve looked,
    // instead of taking over another's file.
    flags |= O_CREAT | O_EXCL;
  } else {
    struct stat st {};
    const std::string existing_path = where.host_path();
    if (calls_.stat(existing_path.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || !owner_may_write(st))) {
      return {kNoHandle, PlatformStatus::failed(FailureKind::AccessDenied)};
    }
  }
  const std::string path = where.folder + "/" + name;
  const int fd = calls_.open(path.c_str(), flags, 0666);
  if (fd < 0) return {kNoHandle, errno_status()};
  seen_names_[where.key] = name;
  // An existing file is emptied only once it is locked: a refused create leaves
  // another process's file as it was.
  if (!lock_shared_file(calls_, fd, OpenAccess::WriteOnly)) {
    calls_.close(fd);
    return {kNoHandle, PlatformStatus::failed(FailureKind::SharingViolation)};
  }
  // The error is read before close, which could change errno.
  if (!where.existing.empty() && calls_.ftruncate(fd, 0) != 0) {
    const PlatformStatus failed = errno_status();
    calls_.close(fd);
    return {kNoHandle, failed};
  }
  return {fd, {}};
}

// A count of zero with a good status is the end of the file, or an empty buffer. A read broken off
// by a signal is started again.
PlatformResult<std::size_t> HostPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = calls_.read(h, into.data(), into.size());
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, errno_status()};
  }
}

// Writing no bytes sets the file's length to the current position: at 100 in a file of 250 bytes,
// the last 150 go. Otherwise it repeats partial writes until all is written. A full disk gives a
// good status with a short count, so callers must compare the count with what they asked for.
PlatformResult<std::size_t> HostPlatform::write(FileHandle h, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    const off_t here = calls_.lseek(h, 0, SEEK_CUR);
    if (here < 0 || calls_.ftruncate(h, here) != 0) return {0, errno_status()};
    return {0, {}};
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls_.write(h, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
      break;  // the disk is full: report the short count
    } else {
      return {done, errno_status()};
    }
  }
  return {done, {}};
}

PlatformResult<std::uint64_t> HostPlatform::seek_to_end(FileHandle h) {
  const off_t end = calls_.lseek(h, 0, SEEK_END);
  if (end < 0) return {0, errno_status()};
  return {static_cast<std::uint64_t>(end), {}};
}

PlatformStatus HostPlatform::close(FileHandle h) {
  // An interrupted close is not tried again: the descriptor may already be free and in use for
  // another file.
  if (calls_.close(h) != 0 && errno != EINTR) return errno_status();
  return {};
}

PlatformStatus HostPlatform::delete_file(std::string_view full_name) {
  const HostName where = resolve(full_name);
  if (!where.status.ok()) return where.status;
  if (where.existing.empty()) return PlatformStatus::failed(FailureKind::FileNotFound);
  seen_names_[where.key] = where.existing;  // a file created there later keeps its case
  const std::string path = where.host_path();
  struct stat st {};
  if (calls_.stat(path.c_str(), &st) != 0) return errno_status();
  // unlink asks for write permission on the folder, not the file, so a read-only file has to be
  // refused here.
  if (S_ISDIR(st.st_mode) || !owner_may_write(st)) {
    return PlatformStatus::failed(FailureKind::AccessDenied);
  }
  if (calls_.unlink(path.c_str()) != 0) return errno_status();
  return {};
}

// Never replaces an entry: a target that exists in any letter case is refused, even when it is the
// source itself. The new name takes its case from the old host name.
PlatformStatus HostPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  if (old_name.empty() || new_name.empty() || to_upper(old_name[0]) != to_upper(new_name[0])) {
    return PlatformStatus::failed(FailureKind::NotSameDevice);
  }
  const HostName from = resolve(old_name);
  if (!from.status.ok()) return from.status;
  const HostName to = resolve(new_name);
  if (!to.status.ok()) return to.status;
  if (from.existing.empty()) return PlatformStatus::failed(FailureKind::FileNotFound);
  if (!to.existing.empty() || to.component.empty()) {
    return PlatformStatus::failed(FailureKind::AccessDenied);
  }
  seen_names_[from.key] = from.existing;
  const std::string name = name_for_new_entry(to, from.existing);
  const std::string old_path = from.host_path();
  const std::string new_path = to.folder + "/" + name;
  if (calls_.rename_noreplace(old_path.c_str(), new_path.c_str()) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno_status();
    // The file system cannot rename without replacing: link, then unlink.
    if (calls_.link(old_path.c_str(), new_path.c_str()) != 0) return errno_status();
    // If the old name cannot be removed, the new link is taken away again, so that the file does
    // not stay under two names. The error is saved first, because that second unlink may change
    // errno.
    if (calls_.unlink(old_path.c_str()) != 0) {
      const PlatformStatus failed = errno_status();
      calls_.unlink(new_path.c_str());
      return failed;
    }
  }
  seen_names_[to.key] = name;
  return {};
}

// Collects all matches at once, so files made or deleted later do not change a search under way.
// Folders and names that fail is_short_name are left out.
PlatformResult<std::string> HostPlatform::find_first(std::string_view pattern,
                                                     DirectorySearch& search) {
  search.pending.clear();
  const HostName where = resolve(pattern);
  if (!where.status.ok()) return {{}, where.status};
  for (const std::string& name :
       list_folder(calls_, where.folder, EntryType::RegularFile, [&](const std::string& upper) {
         return is_short_name(upper) && matches_pattern(where.component, upper);
       })) {
    search.pending.push_back(upper_ascii(name));
  }
  // The host names came sorted with capitals before small letters: "C.TXT", "b.txt". Sorting the
  // upper-cased names puts "B.TXT" first.
  std::stable_sort(search.pending.begin(), search.pending.end());
  return find_next(search);
}

// Takes the next name off the front of the list. FileNotFound marks the end, and also a search
// that matched nothing.
PlatformResult<std::string> HostPlatform::find_next(DirectorySearch& search) {
  if (search.pending.empty()) return {{}, PlatformStatus::failed(FailureKind::FileNotFound)};
  std::string name = std::move(search.pending.front());
  search.pending.erase(search.pending.begin());
  return {std::move(name), {}};
}

PlatformResult<std::string> HostPlatform::current_directory(char drive) {
  const char letter = to_upper(drive);
  if (drives_.find(letter) == drives_.end()) {
    return {{}, PlatformStatus::failed(FailureKind::PathNotFound)};
  }
  // An empty string stands for the drive's root, which is what every drive but the current one
  // reports.
  return {letter == current_drive_ ? current_directory_ : std::string(), {}};
}

bool HostPlatform::is_console(StandardStream stream) {
  return isatty(static_cast<int>(stream)) == 1;
}

}  // namespace kestrune
