#include "naming/listing_swap.h"

#include <cerrno>

#include "posix/errno_table.h"

namespace kestrune {

bool still_as_read(const HostCalls& calls, const ReadListing& read) {
  const auto name = state_at(calls, read.path);
  if (!name || !unchanged(*name, read.name)) return false;
  if (!read.name.symlink) return same_file(*name, read.file);  // the name is the file
  const auto file = state_led_to(calls, read.path);
  return file && unchanged(*file, read.file);
}

// Once the listing's name has gone to the new file, the file read still bears the
// backup's.
bool ListingSwap::read_file_untouched(const ReadListing& read) const {
  const auto now = state_led_to(calls_, read.backup_path);
  return now && same_bytes(*now, read.file);
}

bool ListingSwap::names_file(const std::string& path, const FileState& state) const {
  const auto named = state_at(calls_, path);
  return named && same_file(*named, state);
}

PlatformStatus ListingSwap::name_over(int fd, NewFile& file, const ReadListing& read,
                                      const std::function<bool()>& intact) {
  if (!intact() || !still_as_read(calls_, read)) return PlatformStatus::changed();
  return read.linked ? exchange(fd, file, read, intact) : rename_late(fd, file, read, intact);
}

PlatformStatus ListingSwap::exchange(int fd, NewFile& file, const ReadListing& read,
                                     const std::function<bool()>& intact) {
  const PlatformStatus hidden = new_files_.hide_under_temporary(fd, file);
  if (!hidden.ok()) return hidden;
  const std::string& temporary = file.temporary;
  if (calls_.rename_exchange(temporary.c_str(), read.path.c_str()) != 0) {
    if (cannot_exchange_names(errno)) return replace(fd, file, read, intact);
    return errno_status();
  }
  // The file that came out is the one read, its bytes as they were.
  if (!names_file(temporary, read.name) || !read_file_untouched(read) || !intact()) {
    // Changed in the moment between: the names go back, where the listing's name still
    // holds the new file. A file another program put there since stays; what came out
    // keeps the backup's name.
    const auto own = state_of(calls_, fd);
    if (own && names_file(read.path, *own)) {
      if (calls_.rename_exchange(temporary.c_str(), read.path.c_str()) != 0) return errno_status();
      return PlatformStatus::changed();
    }
    if (!names_file(temporary, read.name)) return status_from_errno(EIO);
    calls_.unlink(temporary.c_str());
    file.temporary.clear();
    return PlatformStatus::changed();
  }
  // The listing's old file keeps only the backup's name: the temporary name, just seen
  // to name it, goes.
  calls_.unlink(temporary.c_str());
  file.temporary.clear();
  return {};
}

PlatformStatus ListingSwap::replace(int fd, NewFile& file, const ReadListing& read,
                                    const std::function<bool()>& intact) {
  if (calls_.rename_replace(file.temporary.c_str(), read.path.c_str()) != 0) return errno_status();
  file.temporary.clear();
  if (read_file_untouched(read) && intact()) return {};
  // Changed in the moment between: the file read takes its name back from the backup,
  // where the name still holds the new file (a file another program put there stays).
  const auto own = state_of(calls_, fd);
  if (!own || !names_file(read.path, *own)) return PlatformStatus::changed();
  if (!names_file(read.backup_path, read.name) ||
      calls_.rename_replace(read.backup_path.c_str(), read.path.c_str()) != 0) {
    return status_from_errno(EIO);
  }
  return PlatformStatus::changed();
}

PlatformStatus ListingSwap::rename_late(int fd, NewFile& file, const ReadListing& read,
                                        const std::function<bool()>& intact) {
  const PlatformStatus moved = new_files_.move_noreplace(read.path, read.backup_path);
  if (!moved.ok()) return moved;
  const PlatformStatus named = new_files_.give_name(fd, file);
  if (!named.ok()) {
    new_files_.move_noreplace(read.backup_path, read.path);
    return named;
  }
  if (read_file_untouched(read) && intact()) return {};
  // Changed in the moment between: the new file gives the name back.
  const auto own = state_of(calls_, fd);
  if (!own || !new_files_.hide_under_temporary(fd, file).ok() || !names_file(read.path, *own) ||
      calls_.unlink(read.path.c_str()) != 0 ||
      !new_files_.move_noreplace(read.backup_path, read.path).ok()) {
    return status_from_errno(EIO);
  }
  return PlatformStatus::changed();
}

}  // namespace kestrune
