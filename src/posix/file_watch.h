// A watch of one open file's opens, writes and closes by any process (inotify): it
// tells a run, also where the file is another user's and no lease can be had, that
// another program wrote to the listing, or still holds it open, since the run opened it.
//
// The watches of a run share one inotify descriptor (FileWatches). Closing such a
// descriptor waits until the kernel has retired its watches, a grace period that takes
// up to tens of milliseconds on a busy machine; ending one watch does not wait. A run
// that closed a descriptor for each listing waited that long for each area.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "posix/system_calls.h"

namespace kestrune {

class FileWatches {
 public:
  explicit FileWatches(HostCalls calls) : calls_(calls) {}
  FileWatches(const FileWatches&) = delete;
  FileWatches& operator=(const FileWatches&) = delete;
  ~FileWatches();

  // A new watch of the file open as `fd`, counting from now on; -1 where none can be
  // had, with errno (EEXIST: this group watches that file already).
  int add(int fd);
  void remove(int watch);
  // What the watch told since it began; null once the group can tell nothing more.
  const FileEvents* events_of(int watch);

 private:
  bool take_events();

  HostCalls calls_;
  int descriptor_ = -1;
  bool failed_ = false;
  std::map<int, FileEvents> seen_;  // of each watch alive
};

class FileWatch {
 public:
  FileWatch() = default;
  // Watches the file open as `fd` from now on, in the run's group of watches (or, where
  // the group watches that file already, in a group of its own); watches nothing where
  // inotify cannot.
  FileWatch(HostCalls calls, FileWatches& watches, int fd);
  FileWatch(FileWatch&& other) noexcept
      : own_(std::move(other.own_)),
        watches_(std::exchange(other.watches_, nullptr)),
        watch_(std::exchange(other.watch_, -1)),
        seen_(other.seen_) {}
  FileWatch& operator=(FileWatch&& other) noexcept {
    std::swap(own_, other.own_);
    std::swap(watches_, other.watches_);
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

  std::unique_ptr<FileWatches> own_;  // where the run's group watched the file already
  FileWatches* watches_ = nullptr;
  int watch_ = -1;
  FileEvents seen_;  // as last told
};

}  // namespace kestrune
