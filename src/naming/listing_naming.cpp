#include "naming/listing_naming.h"

#include <algorithm>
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
constexpr std::size_t kLastBytes = 4096;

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
  // The run deleted the backup just before: one there now is another program's. A
  // symbolic link that leads nowhere names nothing to the run, but is never written
  // over: the name is taken.
  if (const auto there = state_at(calls_, transaction.backup_path())) {
    if (there->symlink && !state_led_to(calls_, transaction.backup_path())) {
      errno = EEXIST;
      return Begun::Refused;
    }
    return Begun::BackupMadeMeanwhile;
  }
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
bool ListingNaming::take_lease(ListingTransaction& transaction, int fd, long longest_wait) {
  for (long waited = 0;; waited += kWriterPause) {
    if (calls_.set_lease(fd, F_RDLCK) == 0) return true;
    if (errno != EAGAIN) return false;
    if (waited >= longest_wait) {
      transaction.writer_stayed = true;
      return false;
    }
    calls_.pause_for(kWriterPause);
  }
}

// A process that opened the listing since the run did (a shell's `>>`, whose cat
// writes a moment later) is waited for, a while, until it closes it: the watch, which
// needs no lease, tells. One that holds it open longer may only read it.
void ListingNaming::wait_for_writers(ListingTransaction& transaction) {
  for (long waited = 0; transaction.watch.held_open() > 0 && waited < kLongestWriterWait;
       waited += kWriterPause) {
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
  transaction.leased = take_lease(transaction, fd, kLongestWriterWait);
  // The lease tells of every open to write from now on; without one, the watch does.
  transaction.watch = transaction.leased ? FileWatch{} : FileWatch(calls_, watches_, fd);
  auto file = state_of(calls_, fd);
  if (file && wait_past_the_tick(calls_, *file)) file = state_of(calls_, fd);
  auto name = state_at(calls_, transaction.listing_path());
  // The name is the file itself, unless a symbolic link: it is to stand as the file
  // stood, and a write since the file's state was taken is a change.
  if (name && file && !name->symlink && same_file(*name, *file)) name = file;
  // A state that cannot be taken matches none: the file counts as changed.
  transaction.file = file.value_or(FileState{});
  transaction.name = name.value_or(FileState{});
  // Its last bytes, to tell later whether what it holds beyond them was appended.
  const auto size = static_cast<std::size_t>(std::max<off_t>(transaction.file.size, 0));
  transaction.last_bytes.resize(std::min(kLastBytes, size));
  const auto at = static_cast<off_t>(size - transaction.last_bytes.size());
  if (calls_.read_at(fd, transaction.last_bytes.data(), transaction.last_bytes.size(), at) !=
      static_cast<ssize_t>(transaction.last_bytes.size())) {
    transaction.file = {};  // as a state that cannot be taken
  }
}

void ListingNaming::stop_reading(int fd) {
  if (ListingTransaction* transaction = read_through(fd)) {
    transaction->reading = -1;  // its lease goes with the descriptor
    transaction->leased = false;
    transaction->watch = {};
  }
}

// Whether nothing but the file's times tells of a change: the read was not cut short,
// no writer held the file open, and none opened it to write while the lease held.
bool ListingNaming::intact(ListingTransaction& transaction, bool view_cut) {
  if (view_cut || transaction.writer_stayed || transaction.watch.written()) return false;
  if (transaction.leased && calls_.get_lease(transaction.reading) != F_RDLCK) {
    calls_.set_lease(transaction.reading, F_UNLCK);  // the other process goes on at once
    transaction.leased = false;
    transaction.lease_broken = true;
  }
  return !transaction.lease_broken;
}

// Whether the listing's name still leads to the file read, and both are as they were:
// untouched, or (`bytes_only`, once the run's own link and unlink moved the change
// time) with the same bytes.
bool ListingNaming::still_as_read(const ListingTransaction& transaction, bool bytes_only) const {
  const std::string path = transaction.listing_path();
  const auto as_read = [bytes_only](const FileState& now, const FileState& then) {
    return bytes_only ? same_bytes(now, then) : unchanged(now, then);
  };
  const auto name = state_at(calls_, path);
  if (!name || !as_read(*name, transaction.name)) return false;
  if (!transaction.name.symlink) return same_file(*name, transaction.file);
  const auto file = state_led_to(calls_, path);
  return file && as_read(*file, transaction.file);
}

bool ListingNaming::unchanged_since_read(ListingTransaction& transaction, bool view_cut,
                                         bool bytes_only) {
  return intact(transaction, view_cut) && still_as_read(transaction, bytes_only);
}

bool ListingNaming::changed_since_opened(int fd, bool view_cut) {
  ListingTransaction* transaction = read_through(fd);
  return transaction != nullptr && !unchanged_since_read(*transaction, view_cut);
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
    if (!came_out_intact(temporary)) return changed_after_exchange(temporary);
    if (naming_.new_files_.move_noreplace(temporary, backup_).ok()) {
      file_.temporary.clear();
      return named(true);
    }
    if (name_is_taken(errno)) {
      // Another program made a files.bak meanwhile: that one stays, and the listing
      // read, every line of which the new one holds, goes.
      const Committed done = named(false);
      if (names_file(calls_, temporary, transaction_.name)) calls_.unlink(temporary.c_str());
      file_.temporary.clear();
      return done;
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
    if (came_out_intact(backup_)) return named(true);
    // Changed in the moment between. A file another program put over the new one stays.
    if (!names_file(calls_, listing_, written_)) return {PlatformStatus::changed()};
    if (grew_by_appending()) return keep_the_new_listing(true);
    // Else the file read takes its name back from the backup.
    if (calls_.rename_replace(backup_.c_str(), listing_.c_str()) != 0) return failed_errno();
    return went_back();
  }

  // Neither an exchange nor a usable link: the bytes read become the backup.
  Committed by_copying() {
    const auto copied = copy_as_backup();
    if (!copied.ok()) return {copied.status};
    const FileState copy = copied.value;
    if (!naming_.unchanged_since_read(transaction_, view_cut_, true)) {
      if (names_file(calls_, backup_, copy)) calls_.unlink(backup_.c_str());
      return {PlatformStatus::changed()};
    }
    if (calls_.rename_replace(file_.temporary.c_str(), listing_.c_str()) != 0) {
      const Committed refused = failed_errno();
      if (names_file(calls_, backup_, copy)) calls_.unlink(backup_.c_str());
      return refused;
    }
    file_.temporary.clear();
    Committed done = named(true);
    done.backup_made = true;
    return done;
  }

 private:
  // The new listing bears the name. A writer that opened the file read in the moment
  // before (its open waited on the lease) writes to it now, under the backup's name or
  // none: it is waited for, and what it appended follows the new listing, which the
  // area is then handled again to sort in. The file read, still open, tells.
  Committed named(bool backup_named) {
    const int reading = transaction_.reading;
    if (transaction_.leased && calls_.get_lease(reading) != F_RDLCK) {
      calls_.set_lease(reading, F_UNLCK);
      // The writer whose open broke the lease is waited for as long as one that a
      // watch sees is where no lease can be had: the lease's wait, then the watch's.
      transaction_.leased = naming_.take_lease(transaction_, reading, 2 * kLongestWriterWait);
    }
    // Without a lease the watch alone tells of writers, and it tells of an open only
    // once the open is made: one that found the file by its name just before the names
    // changed is given a moment to be made, and its write to be seen.
    if (!transaction_.leased) calls_.pause_for(kWriterPause);
    naming_.wait_for_writers(transaction_);
    if (grew_by_appending()) return keep_the_new_listing(backup_named);
    return {{}, backup_named};
  }

  // Whether the file read, open still, holds more than it did, its last bytes read as
  // they were: another program appended to it.
  bool grew_by_appending() {
    const auto now = state_of(calls_, transaction_.reading);
    if (!now || now->size <= transaction_.file.size) return false;
    const std::vector<std::uint8_t>& last = transaction_.last_bytes;
    std::vector<std::uint8_t> still(last.size());
    const off_t at = transaction_.file.size - static_cast<off_t>(last.size());
    return calls_.read_at(transaction_.reading, still.data(), still.size(), at) ==
               static_cast<ssize_t>(still.size()) &&
           still == last;
  }

  // The new listing keeps the name, and what another program appended to the file
  // read follows it (the new listing is the run's own, so that it may always write
  // to it); the area is handled again to sort it in.
  Committed keep_the_new_listing(bool backup_named) {
    const auto now = state_of(calls_, transaction_.reading);
    if (now) append_to_listing(transaction_.reading, transaction_.file.size, now->size);
    return {PlatformStatus::changed(), backup_named};
  }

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

  // The file that came out is not the file read as it was read.
  Committed changed_after_exchange(const std::string& temporary) {
    const bool ours = names_file(calls_, listing_, written_);
    if (!ours || (names_file(calls_, temporary, transaction_.name) && grew_by_appending())) {
      // Another program moved a file of its own over the new listing since (it stays),
      // or appended to the file read: the file that came out is kept as the backup.
      const bool backup_named = naming_.new_files_.move_noreplace(temporary, backup_).ok();
      if (backup_named) file_.temporary.clear();
      if (!ours) return {PlatformStatus::changed()};
      return keep_the_new_listing(backup_named);
    }
    // Written to otherwise, or another file moved under its name: the names go back.
    if (calls_.rename_exchange(temporary.c_str(), listing_.c_str()) != 0) return failed_errno();
    return went_back();
  }

  // The listing bears its own file again. What another program appended by name to the
  // new listing while that bore the name follows it.
  Committed went_back() {
    const auto now = state_of(calls_, fd_);
    if (now && now->size > written_.size) append_to_listing(fd_, written_.size, now->size);
    return {PlatformStatus::changed()};
  }

  // Appends the bytes of `from_fd` between the two offsets to the file the listing's
  // name bears now.
  void append_to_listing(int from_fd, off_t from, off_t to) {
    std::vector<std::uint8_t> added(static_cast<std::size_t>(to - from));
    if (calls_.read_at(from_fd, added.data(), added.size(), from) !=
        static_cast<ssize_t>(added.size())) {
      return;
    }
    // The run's own open to write would break its lease and wait on itself.
    if (transaction_.leased) calls_.set_lease(transaction_.reading, F_UNLCK);
    transaction_.leased = false;
    const int out = calls_.open(listing_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
    if (out < 0) return;
    if (!ends_with_a_line_end(out)) added.insert(added.begin(), {'\r', '\n'});
    // In one write, so that it lands whole between other programs' appends.
    calls_.write(out, added.data(), added.size());
    calls_.fdatasync(out);
    calls_.close(out);
  }

  // Whether the file open to append is empty or ends with a line end, so that what
  // follows it does not join its last line.
  bool ends_with_a_line_end(int out) {
    struct stat st {};
    if (calls_.fstat_now(out, &st) != 0 || st.st_size == 0) return true;
    const int in = calls_.open(listing_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (in < 0) return true;
    std::uint8_t last = 0;
    const bool read = calls_.read_at(in, &last, 1, st.st_size - 1) == 1;
    calls_.close(in);
    return !read || last == '\n' || last == '\r';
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
  wait_for_writers(transaction);
  if (!unchanged_since_read(transaction, view_cut)) return {PlatformStatus::changed()};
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
