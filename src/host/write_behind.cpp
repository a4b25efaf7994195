#include "host/write_behind.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "posix/errno_table.h"

namespace kestrune {

WriteCount write_until_full(const HostCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
  WriteCount written;
  while (written.count < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + written.count, bytes.size() - written.count);
    if (n > 0) {
      written.count += static_cast<std::size_t>(n);
    } else if (n == 0 || disk_is_full(errno)) {
      if (n < 0) written.full = errno;
      break;  // the disk is full: the count is short
    } else {
      written.error = errno;
      break;
    }
  }
  return written;
}

WriteCount write_out(const HostCalls& calls, int fd, std::span<const std::uint8_t> bytes,
                     std::uint64_t start) {
  const WriteCount written = write_until_full(calls, fd, bytes);
  if (written.error == 0 && written.count > 0) {
    calls.start_writeback(fd, static_cast<off_t>(start), static_cast<off_t>(written.count));
  }
  return written;
}

WriteBehind::WriteBehind(HostCalls calls, int fd) : calls_(calls), fd_(fd) {
  // On one processor the thread would only take turns with the gathering.
  if (std::thread::hardware_concurrency() < 2) return;
  try {
    thread_ = std::thread([this] { write_what_is_handed(); });
  } catch (const std::system_error&) {
    // No thread to be had: the bytes are written where they are gathered.
  }
}

WriteBehind::~WriteBehind() {
  if (!started()) return;
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot miss the wake-up between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::hand_over(std::vector<std::uint8_t>& bytes, std::uint64_t start) {
  {
    const std::lock_guard lock(mutex_);
    std::swap(bytes_, bytes);
    bytes.clear();
    outcome_ = {start, bytes_.size(), {}};
    in_hand_ = true;
  }
  changed_.notify_all();
}

std::optional<WriteBehind::Outcome> WriteBehind::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !in_hand_; });
  // Clearing the flag gives each outcome out once; a second `wait` with no `hand_over` between
  // returns nothing.
  if (!std::exchange(untaken_, false)) return std::nullopt;
  return outcome_;
}

void WriteBehind::write_what_is_handed() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return in_hand_ || stopping_; });
    // Bytes in hand are written before the thread stops.
    if (!in_hand_) return;
    const Outcome handed = outcome_;
    // The write runs unlocked, so `hand_over` and `wait` can take the mutex meanwhile. `bytes_`
    // stays untouched only because the caller waits before handing over again.
    lock.unlock();
    const WriteCount written = write_out(calls_, fd_, bytes_, handed.start);
    lock.lock();
    outcome_.written = written;
    in_hand_ = false;
    untaken_ = true;
    changed_.notify_all();
  }
}

}  // namespace kestrune
