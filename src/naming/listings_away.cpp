#include "naming/listings_away.h"

#include <cerrno>
#include <csignal>

namespace kestrune {

ListingsAway::Taken ListingsAway::take_away(const std::string& listing_key,
                                            const std::string& backup_key,
                                            const std::string& listing_path,
                                            const std::string& backup_path,
                                            const std::string& folder) {
  ListingAway away;
  away.listing_key = listing_key;
  away.backup_key = backup_key;
  away.read.path = listing_path;
  away.read.backup_path = backup_path;
  if (link_while_named(listing_path, backup_path)) {
    away.read.linked = true;
    away.given = state_at(calls_, backup_path).value_or(FileState{});
  } else {
    if (!cannot_make_hard_links(errno)) return Taken::Refused;
    // No second name to be had (a file of another user where hard links are
    // protected, a file system without them): the names change at the close, back to
    // back. Here only whether they may.
    if (calls_.may_write(folder.c_str()) != 0) return Taken::Refused;
    away.given = state_at(calls_, listing_path).value_or(FileState{});
  }
  away.given_back = given_back_.count(listing_key) != 0;
  const bool linked = away.read.linked;
  away_[listing_key] = std::move(away);
  return linked ? Taken::Linked : Taken::Late;
}

// A file that another program replaces by a rename between the look-up and the link
// is gone when linked (ENOENT), though the name still stands: the link is tried again
// on what the name holds now.
bool ListingsAway::link_while_named(const std::string& old_path, const std::string& new_path) {
  constexpr int kTries = 10;
  for (int tried = 1;; ++tried) {
    if (calls_.link(old_path.c_str(), new_path.c_str()) == 0) return true;
    if (errno != ENOENT || tried == kTries || !state_at(calls_, old_path)) return false;
  }
}

ListingAway* ListingsAway::by_listing(const std::string& listing_key) {
  const auto it = away_.find(listing_key);
  return it == away_.end() ? nullptr : &it->second;
}

ListingAway* ListingsAway::by_backup(const std::string& backup_key) {
  for (auto& [key, away] : away_) {
    if (away.backup_key == backup_key) return &away;
  }
  return nullptr;
}

ListingAway* ListingsAway::read_through(int fd) {
  for (auto& [key, away] : away_) {
    if (away.reading == fd && fd >= 0) return &away;
  }
  return nullptr;
}

void ListingsAway::start_reading(ListingAway& away, int fd) {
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

void ListingsAway::stop_reading(int fd) {
  if (ListingAway* away = read_through(fd)) {
    away->reading = -1;  // its lease goes with the descriptor
    away->leased = false;
  }
}

// Whether nothing but the file's times tells of a change: the read was not cut short,
// and no other process opened the file to write while the lease held.
bool ListingsAway::intact(ListingAway& away, bool view_cut) {
  if (view_cut) return false;
  if (away.leased && calls_.get_lease(away.reading) != F_RDLCK) {
    calls_.set_lease(away.reading, F_UNLCK);  // the other process goes on at once
    away.leased = false;
    away.lease_broken = true;
  }
  return !away.lease_broken;
}

bool ListingsAway::changed_since_opened(int fd, bool view_cut) {
  ListingAway* away = read_through(fd);
  return away != nullptr && (!intact(*away, view_cut) || !still_as_read(calls_, away->read));
}

std::optional<FileAttributes> ListingsAway::attributes_of_read(const ListingAway& away) const {
  if (away.reading < 0) return std::nullopt;
  if (!away.read.name.symlink) return attributes_of(calls_, away.reading);
  struct stat st {};
  if (calls_.fstat(away.reading, &st) != 0) return std::nullopt;
  return FileAttributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
}

PlatformStatus ListingsAway::name_over(int fd, NewFile& file, bool view_cut) {
  ListingAway& away = away_.at(file.key);
  const PlatformStatus named =
      swap_.name_over(fd, file, away.read, [&] { return intact(away, view_cut); });
  if (named.ok()) away_.erase(file.key);
  return named;
}

bool ListingsAway::give_up(const std::string& listing_key) {
  const auto it = away_.find(listing_key);
  if (it == away_.end()) return false;
  const ListingAway& away = it->second;
  const auto named = state_at(calls_, away.read.backup_path);
  const bool gone = away.read.linked && named && same_file(*named, away.given) &&
                    calls_.unlink(away.read.backup_path.c_str()) == 0;
  away_.erase(it);
  return gone;
}

}  // namespace kestrune
