#include "naming/listing_naming.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "posix/errno_table.h"

namespace kestrune {

namespace {

// How long a run waits for a writer that holds the listing open before it reads it.
constexpr long kWriterPause = 2'000'000;            // ns
constexpr long kLongestWriterWait = 1'000'000'000;  // one second
constexpr std::size_t kCopyBlock = 64 * 1024;

bool names_file(const HostCalls& calls, const std::string& path, const FileState& state) {
  const auto named = state_at(calls, path);
  return named && same_file(*named, state);
}

}  // namespace

ListingNaming::Begun ListingNaming::begin(ListingTransaction transaction) {
  if (transaction.backup_name == transaction.listing_name) {
    errno = EEXIST;
    return Begun::Refused;
  }
  if (calls_.may_write(transaction.folder.c_str()) != 0) return Begun::Refused;
  // The run deleted the backup just before: one there now is another program's.
  if (state_at(calls_, transaction.backup_path())) return Begun::BackupMadeMeanwhile;
  transaction.given_back = given_back_.count(transaction.listing_key) != 0;
  const std::string key = transaction.listing_key;
  open_[key] = std::move(transaction);
  return Begun::Begun;
}

ListingTransaction* ListingNaming::touching(const std::string& key, const std::string* folder) {
  for (auto& [listing, transaction] : open_) {
    if (listing == key || transaction.backup_key == key ||
        (folder != nullptr && transaction.folder == *folder)) {
      return &transaction;
    }
  }
  return nullptr;
}

ListingTransaction* ListingNaming::by_listing(const std::string& listing_key) {
  const auto it = open_.find(listing_key);
  return it == open_.end() ? nullptr : &it->second;
}

ListingTransaction* ListingNaming::by_backup(const std::string& backup_key) {
  for (auto& [key, transaction] : open_) {
    if (transaction.backup_key == backup_key) return &transaction;
  }
  return nullptr;
}

ListingTransaction* ListingNaming::read_through(int fd) {
  for (auto& [key, transaction] : open_) {
    if (transaction.reading == fd && fd >= 0) return &transaction;
  }
  return nullptr;
}

// F_SETLEASE's EAGAIN: another process has the file open for writing. Such a writer
// is about to write (a shell opens for `>>`, its `cat` writes a moment later), so the
// run waits for it to close the file; one that stays the whole wait makes the listing
// count as changed. Where no lease can be had at all (another user's file, a file
// system without leases), the file's times and size alone tell of a change.
bool ListingNaming::take_lease(ListingTransaction& transaction, int fd) {
  for (long waited = 0;; waited += kWriterPause) {
    if (calls_.set_lease(fd, F_RDLCK) == 0) return true;
    if (errno != EAGAIN) return false;
    if (waited >= kLongestWriterWait) {
      transaction.writer_stayed = true;
      return false;
    }
    calls_.pause_for(kWriterPause);
  }
}

void ListingNaming::start_reading(ListingTransaction& transaction, int fd) {
  transaction.reading = fd;
  // Another process's open to write breaks the lease; its signal is not wanted.
  if (!leases_heard_) {
    calls_.ignore_signal(SIGIO);
    leases_heard_ = true;
  }
  transaction.lease_broken = false;
  transaction.writer_stayed = false;
  transaction.leased = take_lease(transaction, fd);
  auto file = state_of(calls_, fd);
  if (file && wait_past_the_tick(calls_, *file)) file = state_of(calls_, fd);
  const auto name = state_at(calls_, transaction.listing_path());
  // A state that cannot be taken matches none: the file counts as changed.
  transaction.file = file.value_or(FileState{});
  transaction.name = name.value_or(FileState{});
}

void ListingNaming::stop_reading(int fd) {
  if (ListingTransaction* transaction = read_through(fd)) {
    transaction->reading = -1;  // its lease goes with the descriptor
    transaction->leased = false;
  }
}

// Whether nothing but the file's times tells of a change: the read was not cut short,
// no writer held the file open, and none opened it to write while the lease held.
bool ListingNaming::intact(ListingTransaction& transaction, bool view_cut) {
  if (view_cut || transaction.writer_stayed) return false;
  if (transaction.leased && calls_.get_lease(transaction.reading) != F_RDLCK) {
    calls_.set_lease(transaction.reading, F_UNLCK);  // the other process goes on at once
    transaction.leased = false;
    transaction.lease_broken = true;
  }
  return !transaction.lease_broken;
}

// Whether the listing's name still leads to the file read, and both are as they were.
bool ListingNaming::still_as_read(const ListingTransaction& transaction) const {
  const std::string path = transaction.listing_path();
  const auto name = state_at(calls_, path);
  if (!name || !unchanged(*name, transaction.name)) return false;
  if (!transaction.name.symlink) return same_file(*name, transaction.file);
  const auto file = state_led_to(calls_, path);
  return file && unchanged(*file, transaction.file);
}

bool ListingNaming::changed_since_opened(int fd, bool view_cut) {
  ListingTransaction* transaction = read_through(fd);
  return transaction != nullptr &&
         (!intact(*transaction, view_cut) || !still_as_read(*transaction));
}

std::optional<FileAttributes> ListingNaming::attributes_of_read(
    const ListingTransaction& transaction) const {
  if (transaction.reading < 0) return std::nullopt;
  if (!transaction.name.symlink) return attributes_of(calls_, transaction.reading);
  struct stat st {};
  if (calls_.fstat(transaction.reading, &st) != 0) return std::nullopt;
  return FileAttributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
}

// One commit: the new file `fd`, under its temporary name, takes the listing's name.
class ListingNaming::Commit {
 public:
  Commit(ListingNaming& naming, ListingTransaction& transaction, int fd, NewFile& file,
         bool view_cut, FileState written)
      : naming_(naming),
        calls_(naming.calls_),
        transaction_(transaction),
        fd_(fd),
        file_(file),
        view_cut_(view_cut),
        written_(written),
        listing_(transaction.listing_path()),
        backup_(transaction.backup_path()) {}

  Committed by_exchange() {
    const std::string temporary = file_.temporary;
    if (calls_.rename_exchange(temporary.c_str(), listing_.c_str()) != 0) {
      if (errno == ENOENT) return {PlatformStatus::changed()};  // taken away meanwhile
      return failed_errno();
    }
    // The temporary name now bears the file that came out.
    if (!came_out_intact(temporary)) return went_wrong_after_exchange(temporary);
    if (naming_.new_files_.move_noreplace(temporary, backup_).ok()) {
      file_.temporary.clear();
      return {{}, true};
    }
    if (name_is_taken(errno)) {
      // Another program made a files.bak meanwhile: that one stays, and the listing
      // read, every line of which the new one holds, goes.
      if (names_file(calls_, temporary, transaction_.name)) calls_.unlink(temporary.c_str());
      file_.temporary.clear();
      return {{}, false};
    }
    // No room for the backup's name (a full disk): the names go back, and the area
    // keeps its listing.
    const Committed refused = failed_errno();
    if (names_file(calls_, listing_, written_) &&
        calls_.rename_exchange(temporary.c_str(), listing_.c_str()) == 0) {
      went_back();
    }
    return refused;
  }

  // Where a hard link can be had, of a file whose names show one inode.
  Committed by_replacing() {
    if (calls_.link(listing_.c_str(), backup_.c_str()) != 0) {
      // Another program made files.bak, or took the listing away, meanwhile.
      if (name_is_taken(errno) || errno == ENOENT) return {PlatformStatus::changed()};
      return failed_errno();
    }
    if (!names_file(calls_, backup_, transaction_.name)) {
      // Links that show other inode numbers (unionfs): no check could see through one.
      calls_.unlink(backup_.c_str());
      errno = EMLINK;
      return failed_errno();
    }
    if (calls_.rename_replace(file_.temporary.c_str(), listing_.c_str()) != 0) {
      const Committed refused = failed_errno();
      calls_.unlink(backup_.c_str());  // the listing keeps its name and only that
      return refused;
    }
    file_.temporary.clear();
    if (came_out_intact(backup_)) return {{}, true};
    // Changed in the moment between: the file read takes its name back from the backup,
    // where the name still holds the new file (a file another program put there stays).
    if (!names_file(calls_, listing_, written_)) return {PlatformStatus::changed()};
    if (calls_.rename_replace(backup_.c_str(), listing_.c_str()) != 0) return failed_errno();
    return went_back();
  }

  // Neither an exchange nor a usable link: the bytes read become the backup.
  Committed by_copying() {
    const auto copied = copy_as_backup();
    if (!copied.ok()) return {copied.status};
    const FileState copy = copied.value;
    if (!naming_.intact(transaction_, view_cut_) || !naming_.still_as_read(transaction_)) {
      if (names_file(calls_, backup_, copy)) calls_.unlink(backup_.c_str());
      return {PlatformStatus::changed()};
    }
    if (calls_.rename_replace(file_.temporary.c_str(), listing_.c_str()) != 0) {
      const Committed refused = failed_errno();
      if (names_file(calls_, backup_, copy)) calls_.unlink(backup_.c_str());
      return refused;
    }
    file_.temporary.clear();
    return {{}, true};
  }

 private:
  static Committed failed_errno() {
    const int error_number = errno;
    return {status_from_errno(error_number), false, error_number};
  }

  // Whether the name bears the file read, its bytes as they were.
  bool came_out_intact(const std::string& path) {
    const auto named = state_at(calls_, path);
    if (!named || !same_file(*named, transaction_.name)) return false;
    const auto file = transaction_.name.symlink ? state_led_to(calls_, path) : named;
    return file && same_bytes(*file, transaction_.file) && naming_.intact(transaction_, view_cut_);
  }

  Committed went_wrong_after_exchange(const std::string& temporary) {
    if (!names_file(calls_, listing_, written_)) {
      // Another program moved a file of its own over the new listing since: it stays,
      // and the file that came out is kept as the backup.
      if (naming_.new_files_.move_noreplace(temporary, backup_).ok()) file_.temporary.clear();
      return {PlatformStatus::changed()};
    }
    if (calls_.rename_exchange(temporary.c_str(), listing_.c_str()) != 0) return failed_errno();
    return went_back();
  }

  // The listing bears its own file again. What another program appended by name to the
  // new listing while that bore the name follows it.
  Committed went_back() {
    const auto now = state_of(calls_, fd_);
    if (now && now->size > written_.size) append_to_listing(written_.size, now->size);
    return {PlatformStatus::changed()};
  }

  void append_to_listing(off_t from, off_t to) {
    std::vector<std::uint8_t> added(static_cast<std::size_t>(to - from));
    if (calls_.read_at(fd_, added.data(), added.size(), from) != static_cast<ssize_t>(added.size()))
      return;
    // The run's own open to write would break its lease and wait on itself.
    if (transaction_.leased) calls_.set_lease(transaction_.reading, F_UNLCK);
    transaction_.leased = false;
    const int out = calls_.open(listing_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
    if (out < 0) return;
    struct stat st {};
    if (calls_.fstat(out, &st) == 0 && st.st_size > 0) {
      std::uint8_t last = 0;
      if (calls_.read_at(transaction_.reading, &last, 1, st.st_size - 1) == 1 && last != '\n' &&
          last != '\r') {
        added.insert(added.begin(), {'\r', '\n'});  // its last line keeps its own
      }
    }
    // In one write, so that it lands whole between other programs' appends.
    calls_.write(out, added.data(), added.size());
    calls_.fdatasync(out);
    calls_.close(out);
  }

  // The first bytes of the file read, as many as it held when it was opened, written
  // to a new file that takes the backup's name. Its state, or why not.
  PlatformResult<FileState> copy_as_backup() {
    NewFile copy;
    copy.folder = transaction_.folder;
    copy.name = transaction_.backup_name;
    const auto made = naming_.new_files_.make_in(copy.folder, copy.temporary);
    if (!made.ok()) return {{}, made.status};
    const int out = made.value;
    PlatformStatus status = copy_bytes(out);
    if (status.ok() && calls_.fdatasync(out) != 0) status = errno_status();
    std::optional<FileState> state;
    if (status.ok()) state = state_of(calls_, out);
    if (status.ok() && !state) status = errno_status();
    if (status.ok()) {
      status = naming_.new_files_.give_name(out, copy);
      if (name_is_taken(errno) && !status.ok()) status = PlatformStatus::changed();
    }
    naming_.new_files_.release(out, copy);
    calls_.close(out);
    if (!status.ok()) return {{}, status};
    return {*state, {}};
  }

  PlatformStatus copy_bytes(int out) {
    std::vector<std::uint8_t> block(kCopyBlock);
    for (off_t at = 0; at < transaction_.file.size;) {
      const auto want = static_cast<std::size_t>(
          std::min<off_t>(static_cast<off_t>(block.size()), transaction_.file.size - at));
      const ssize_t got = calls_.read_at(transaction_.reading, block.data(), want, at);
      if (got < 0) return errno_status();
      if (got == 0) return PlatformStatus::changed();  // cut short since
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = calls_.write(out, block.data() + done, static_cast<size_t>(got - done));
        if (put < 0) return errno_status();
        if (put == 0) return status_from_errno(ENOSPC);
        done += put;
      }
      at += got;
    }
    return {};
  }

  ListingNaming& naming_;
  HostCalls calls_;
  ListingTransaction& transaction_;
  int fd_;
  NewFile& file_;
  bool view_cut_;
  FileState written_;  // the new file as the run wrote it
  std::string listing_;
  std::string backup_;
};

ListingNaming::Committed ListingNaming::commit(int fd, NewFile& file, bool view_cut) {
  ListingTransaction& transaction = open_.at(file.key);
  if (!intact(transaction, view_cut) || !still_as_read(transaction)) {
    return {PlatformStatus::changed()};
  }
  const auto written = state_of(calls_, fd);
  if (!written) return {errno_status()};
  const PlatformStatus hidden = new_files_.hide_under_temporary(fd, file);
  if (!hidden.ok()) return {hidden};
  Commit commit(*this, transaction, fd, file, view_cut, *written);
  Committed done = commit.by_exchange();
  if (done.error_number != 0 && cannot_exchange_names(done.error_number)) {
    done = commit.by_replacing();
    if (done.error_number != 0 && cannot_make_hard_links(done.error_number)) {
      done = commit.by_copying();
    }
  }
  if (done.status.ok()) open_.erase(file.key);
  return done;
}

}  // namespace kestrune
