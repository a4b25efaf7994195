// A watch of one open file's opens, writes and closes by any process (inotify): it
// tells a run, also where the file is another user's and no lease can be had, that
// another program wrote to the listing, or still holds it open, since the run opened it.
#pragma once

#include <utility>

#include "posix/system_calls.h"

namespace kestrune {

class FileWatch {
 public:
  FileWatch() = default;
  // Watches the file open as `fd` from now on; watches nothing where inotify cannot.
  FileWatch(HostCalls calls, int fd);
  FileWatch(FileWatch&& other) noexcept
      : calls_(other.calls_), watch_(std::exchange(other.watch_, -1)), seen_(other.seen_) {}
  FileWatch& operator=(FileWatch&& other) noexcept {
    std::swap(calls_, other.calls_);
    std::swap(watch_, other.watch_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch();

  bool watching() const { return watch_ >= 0; }
  // Whether any process wrote to the file since the watch began.
  bool written();
  // How many opens since the watch began are not closed yet: another process holds the
  // file open (never fewer than 0: a file open before the watch is closed unseen).
  int held_open();

 private:
  void take_events();

  HostCalls calls_{posix_system_calls()};
  int watch_ = -1;
  FileEvents seen_;
};

}  // namespace kestrune
