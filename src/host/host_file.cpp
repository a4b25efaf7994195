#include "host/host_file.h"

#include <algorithm>
#include <cerrno>

#include "posix/errno_table.h"

namespace kestrune {

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kGathered = 256 * 1024;
// A file's first bytes are written where they are gathered; from here on, behind.
constexpr std::uint64_t kWrittenHereFirst = 1024 * 1024;
constexpr std::uint64_t kLargestReserve = 8 * 1024 * 1024;

// A short write: no failure, but what stopped it (a full disk, a file-size limit).
PlatformStatus short_because(int full_error) {
  return PlatformStatus{}.because(status_from_errno(full_error).cause);
}

}  // namespace

PlatformResult<std::size_t> HostFile::read(std::span<std::uint8_t> into) {
  return read(into, read_position_ == buffer_.size() && view_cut());
}

PlatformResult<std::size_t> HostFile::read(std::span<std::uint8_t> into, bool cut) {
  if (read_position_ == buffer_.size()) {
    // Its bytes were lost under the view (another program cut it short): a read error.
    if (cut) return {0, PlatformStatus::critical(DeviceFault::GeneralFailure)};
    buffer_.resize(kReadAhead);
    const ssize_t n = calls_.read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      const PlatformStatus failed = errno_status();
      buffer_.clear();
      read_position_ = 0;
      return {0, failed};
    }
    buffer_.resize(static_cast<std::size_t>(n));
    read_position_ = 0;
    read_offset_ += static_cast<std::uint64_t>(n);
  }
  const std::size_t n = std::min(into.size(), buffer_.size() - read_position_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(read_position_), n, into.begin());
  read_position_ += n;
  return {n, {}};
}

std::span<const std::uint8_t> HostFile::view_all() {
  if (view_ || new_file_ || read_offset_ != 0) return {};
  struct stat st {};
  if (calls_.fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return {};
  const auto length = static_cast<std::size_t>(st.st_size);
  LaidView view(calls_, lay_file(calls_, fd_, length), length);
  if (!view || calls_.lseek(fd_, st.st_size, SEEK_SET) != st.st_size) return {};
  view_ = std::move(view);
  read_offset_ = length;
  return view_.bytes();
}

bool HostFile::view_cut() const {
  if (!view_) return false;
  // A cut within the last page reads as zeros without a fault: the length tells.
  struct stat st {};
  return laid_file_cut(view_.bytes().data()) || calls_.fstat(fd_, &st) != 0 ||
         static_cast<std::uint64_t>(st.st_size) < view_.bytes().size();
}

PlatformResult<std::size_t> HostFile::write_at_once(std::span<const std::uint8_t> bytes) {
  const WriteCount written = write_until_full(calls_, fd_, bytes);
  end_ += written.count;
  if (written.error != 0) return {written.count, status_from_errno(written.error)};
  if (written.full != 0) full_error_ = written.full;
  return {written.count, written.full != 0 ? short_because(written.full) : PlatformStatus{}};
}

PlatformStatus HostFile::settle() {
  if (!behind_) return {};
  const auto outcome = behind_->wait();
  if (!outcome) return {};
  const WriteCount& written = outcome->written;
  if (written.count == outcome->handed && written.error == 0) return {};
  end_ = outcome->start + written.count;
  buffer_.clear();
  if (written.error != 0) return status_from_errno(written.error);
  // The space was reserved, yet a file system can still run out (copy-on-write, a
  // quota): the rest is lost, and the next write or the close says the disk is full.
  disk_full_ = true;
  if (written.full != 0) full_error_ = written.full;
  return {};
}

void HostFile::wait_for_writes() {
  if (behind_) behind_->wait();
}

PlatformStatus HostFile::flush() {
  const PlatformStatus settled = settle();
  if (!settled.ok() || buffer_.empty()) return settled;
  const std::uint64_t start = end_ - buffer_.size();  // counted when they were taken
  const WriteCount written = write_out(calls_, fd_, buffer_, start);
  end_ = start + written.count;  // counts what reaches the file
  const bool complete = written.count == buffer_.size();
  buffer_.clear();
  if (written.error != 0) return status_from_errno(written.error);
  if (!complete) disk_full_ = true;  // as in `settle`
  if (!complete && written.full != 0) full_error_ = written.full;
  return {};
}

PlatformStatus HostFile::write_behind() {
  if (!behind_) {
    // Where the bytes come quickly, the writing of one buffer on another processor
    // costs more than it gains; so does a thread's start on a file of a few buffers.
    if (!behind_wanted_ || end_ - buffer_.size() < kWrittenHereFirst) return flush();
    behind_ = std::make_unique<WriteBehind>(calls_, fd_);
  }
  if (!behind_->started()) return flush();
  const PlatformStatus settled = settle();
  if (!settled.ok() || disk_full_) return settled;
  behind_->hand_over(buffer_, end_ - buffer_.size());
  return {};
}

// Reserves the disk space for `count` more bytes; false where it cannot be had.
bool HostFile::reserve_for(std::size_t count) {
  const std::uint64_t needed = end_ + count;
  if (needed <= reserved_) return true;
  const std::uint64_t length = std::max<std::uint64_t>(next_reserve_, needed - reserved_);
  if (calls_.fallocate(fd_, static_cast<off_t>(reserved_), static_cast<off_t>(length)) != 0) {
    // A file system that reserves nothing ahead (FAT through FUSE) did not grow it.
    may_have_grown_ = !reserves_nothing(errno);
    return false;
  }
  reserved_ += length;
  next_reserve_ = std::min(next_reserve_ * 2, kLargestReserve);
  return true;
}

PlatformResult<std::size_t> HostFile::write(std::span<const std::uint8_t> bytes) {
  if (disk_full_) return {0, short_because(full_error_)};
  if (bytes.empty()) {
    const PlatformStatus flushed = flush();
    if (disk_full_ && flushed.ok()) return {0, short_because(full_error_)};
    if (!flushed.ok()) return {0, flushed};
    if (new_file_ && end_ == 0) return {0, {}};  // nothing to cut
    if (calls_.ftruncate(fd_, static_cast<off_t>(end_)) != 0) return {0, errno_status()};
    reserved_ = std::min(reserved_, end_);
    return {0, {}};
  }
  if (gathering_ && !reserve_for(bytes.size())) {
    gathering_ = false;  // from here on each piece is written at once
    const PlatformStatus flushed = flush();
    if (disk_full_ && flushed.ok()) return {0, short_because(full_error_)};
    if (!flushed.ok()) return {0, flushed};
  }
  if (!gathering_) {
    const auto written = write_at_once(bytes);
    return written;
  }
  if (buffer_.size() + bytes.size() > kGathered) {
    const PlatformStatus handed = write_behind();
    if (disk_full_ && handed.ok()) return {0, short_because(full_error_)};
    if (!handed.ok()) return {0, handed};
  }
  if (buffer_.capacity() < kGathered) buffer_.reserve(kGathered);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  end_ += bytes.size();
  return {bytes.size(), {}};
}

PlatformStatus HostFile::finish_writing() {
  const PlatformStatus flushed = flush();
  behind_.reset();  // the thread's work is done
  if (!flushed.ok()) return flushed;
  if (disk_full_) return status_from_errno(full_error_);
  // The file takes a name only if it holds exactly what was written to it; it is cut
  // only where it holds more (a file system may refuse to cut a file to its own size).
  struct stat st {};
  if (calls_.fstat(fd_, &st) != 0) return errno_status();
  if ((reserved_ > end_ || may_have_grown_) && static_cast<std::uint64_t>(st.st_size) != end_) {
    if (calls_.ftruncate(fd_, static_cast<off_t>(end_)) != 0) return errno_status();
    if (calls_.fstat(fd_, &st) != 0) return errno_status();
  }
  reserved_ = std::min(reserved_, end_);
  may_have_grown_ = false;
  if (static_cast<std::uint64_t>(st.st_size) != end_) {
    return PlatformStatus::critical(DeviceFault::GeneralFailure);
  }
  return {};
}

PlatformResult<std::uint64_t> HostFile::seek_to_end() {
  // A new file's end is where its writing stands: what is gathered goes at the close.
  if (new_file_) return {end_, {}};
  const PlatformStatus settled = settle();
  if (!settled.ok()) return {0, settled};
  const off_t end = calls_.lseek(fd_, 0, SEEK_END);
  if (end < 0) return {0, errno_status()};
  return {static_cast<std::uint64_t>(end), {}};
}

}  // namespace kestrune
