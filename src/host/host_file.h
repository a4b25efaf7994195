// An open host file. The platform's 512-byte pieces are gathered into larger reads
// and writes here; a written piece is taken into the buffer only where the disk space
// for it is reserved, so the count a write reports is the count that reaches the file,
// fewer on a full disk, as when each piece is written at once. Where the caller says
// it gathers its bytes slowly, the full buffers past the first MiB are written
// behind, on a thread of their own (host/write_behind.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/laid_files.h"
#include "host/write_behind.h"
#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

// A file's bytes laid in memory (host/laid_files.h), given back when it goes.
class LaidView {
 public:
  explicit LaidView(HostCalls calls) : calls_(calls) {}
  LaidView(HostCalls calls, const void* bytes, std::size_t length)
      : calls_(calls), bytes_(bytes), length_(length) {}
  LaidView(LaidView&& other) noexcept
      : calls_(other.calls_),
        bytes_(std::exchange(other.bytes_, nullptr)),
        length_(other.length_) {}
  LaidView& operator=(LaidView&& other) noexcept {
    std::swap(calls_, other.calls_);
    std::swap(bytes_, other.bytes_);
    std::swap(length_, other.length_);
    return *this;
  }
  ~LaidView() {
    if (bytes_ != nullptr) unlay_file(calls_, bytes_, length_);
  }

  explicit operator bool() const { return bytes_ != nullptr; }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(bytes_), length_};
  }

 private:
  HostCalls calls_;
  const void* bytes_ = nullptr;
  std::size_t length_ = 0;
};

class HostFile {
 public:
  // `new_file`: a new empty file, open for writing.
  HostFile(HostCalls calls, int fd, bool new_file = false)
      : calls_(calls), fd_(fd), new_file_(new_file) {}

  int fd() const { return fd_; }

  // `cut`: what view_cut() says now, where the caller has just asked it.
  PlatformResult<std::size_t> read(std::span<std::uint8_t> into);
  PlatformResult<std::size_t> read(std::span<std::uint8_t> into, bool cut);
  // Reading: the file's bytes laid in memory, from its start to its end as it stands,
  // where nothing was read yet and it is an ordinary file; later reads go on from that
  // end. Empty otherwise, or where it cannot be laid.
  std::span<const std::uint8_t> view_all();
  // Reading: whether the file lost bytes that its view holds since it was laid
  // (another program cut it short): what the view gave can no longer be trusted.
  bool view_cut() const;
  // An empty write cuts the file at the current position. Once the disk was found
  // full, every write takes nothing. Pieces of up to kLargestWrite bytes are taken
  // as pieces of 512 would be: the space for them is reserved first, and where it
  // cannot be, a piece is written at once, as far as the disk takes it.
  static constexpr std::size_t kLargestWrite = 64 * 1024;
  PlatformResult<std::size_t> write(std::span<const std::uint8_t> bytes);
  // Writing: from here on, the full buffers past the first MiB are written behind.
  void write_behind_from_now() { behind_wanted_ = true; }
  PlatformResult<std::uint64_t> seek_to_end();
  // Waits until the bytes written behind are in the file, whatever came of them:
  // before a file whose bytes are not wanted is closed.
  void wait_for_writes();
  // Writes out what is gathered and cuts the file to the bytes written, giving back
  // the space reserved beyond them; fails unless the file then holds exactly those.
  PlatformStatus finish_writing();

 private:
  PlatformResult<std::size_t> write_at_once(std::span<const std::uint8_t> bytes);
  // Writes out what is gathered here, once the bytes written behind are in.
  PlatformStatus flush();
  // Hands a full buffer to the writing thread (started when the first MiB is
  // written), or writes it here: before that, where writing behind is not wanted,
  // or where there is no thread.
  PlatformStatus write_behind();
  // Takes the outcome of the bytes written behind: where they did not all reach the
  // file, what was gathered since is lost too, and the file ends where they stopped.
  PlatformStatus settle();
  bool reserve_for(std::size_t count);

  HostCalls calls_;
  int fd_;
  bool new_file_;
  std::vector<std::uint8_t> buffer_;
  bool behind_wanted_ = false;
  std::unique_ptr<WriteBehind> behind_;  // writing: made past the first MiB
  LaidView view_{calls_};
  std::size_t read_position_ = 0;  // reading: next byte of the buffer to deliver
  std::uint64_t read_offset_ = 0;  // reading: the bytes read from the file so far
  std::uint64_t end_ = 0;          // writing: the end of what was written
  std::uint64_t reserved_ = 0;     // writing: disk space is reserved up to here
  std::uint64_t next_reserve_ = 4 * 1024;
  bool gathering_ = true;  // false once a reservation failed: pieces go at once
  // A reservation that failed part-way may have grown the file beyond reserved_.
  bool may_have_grown_ = false;
  bool disk_full_ = false;   // a write took fewer bytes than it was given
  int full_error_ = ENOSPC;  // why: the errno that stopped it (ENOSPC, EDQUOT, EFBIG)
};

}  // namespace kestrune
