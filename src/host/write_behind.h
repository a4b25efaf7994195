// Bytes going to a file on a thread of its own: a large file's gathered bytes are
// written there while the next ones are gathered, so that the kernel's copy of one
// buffer overlaps the gathering of the next. One buffer is in hand at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "posix/system_calls.h"

namespace kestrune {

// What a write of some bytes came to: how many reached the file, and the errno that
// stopped it (0 where the disk took them all, or was full: then `count` is short, and
// `full` the errno that said so, where one did).
struct WriteCount {
  std::size_t count = 0;
  int error = 0;
  int full = 0;
};
// Writes the bytes as far as the disk takes them.
WriteCount write_until_full(const HostCalls& calls, int fd, std::span<const std::uint8_t> bytes);
// The same for a gathered buffer that goes to the file from `start` on; the disk is
// then asked to start on what was written, while the next buffer is gathered.
WriteCount write_out(const HostCalls& calls, int fd, std::span<const std::uint8_t> bytes,
                     std::uint64_t start);

class WriteBehind {
 public:
  // Bytes handed over, written from `start` on, and what their write came to.
  struct Outcome {
    std::uint64_t start = 0;
    std::size_t handed = 0;
    WriteCount written;
  };

  // Starts the thread, where the machine has more than one processor and gives one.
  WriteBehind(HostCalls calls, int fd);
  // Waits for the bytes in hand, then ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Whether there is a thread: without one, bytes are written where they are gathered.
  bool started() const { return thread_.joinable(); }
  // Takes `bytes`, to go to the file from `start` on, and gives back in their place the
  // buffer of the bytes handed over before, empty but with its memory. Only once the
  // outcome of those was taken (`wait`).
  void hand_over(std::vector<std::uint8_t>& bytes, std::uint64_t start);
  // Waits until the bytes in hand are written: their outcome, or nothing where none
  // were in hand.
  std::optional<Outcome> wait();

 private:
  void write_what_is_handed();

  HostCalls calls_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool in_hand_ = false;  // bytes handed over and not yet written
  bool untaken_ = false;  // written, and their outcome not yet taken
  bool stopping_ = false;
  std::vector<std::uint8_t> bytes_;
  Outcome outcome_;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace kestrune
