#include "posix/file_watch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <string>

namespace kestrune {

FileWatches::~FileWatches() {
  if (descriptor_ >= 0) calls_.close(descriptor_);
}

int FileWatches::add(int fd) {
  if (failed_) return -1;
  if (descriptor_ < 0) descriptor_ = calls_.open_watches();
  if (descriptor_ < 0) {
    failed_ = true;
    return -1;
  }
  // What waits already belongs to the watches before this one.
  if (!take_events()) return -1;
  // The file the descriptor is open on, whatever bears its name now.
  const int watch = calls_.watch_file(descriptor_, descriptor_path(fd).c_str());
  if (watch < 0) return -1;
  // A kernel that merges a second watch of one file into the first says so this way.
  if (!seen_.emplace(watch, FileEvents{}).second) {
    errno = EEXIST;
    return -1;
  }
  return watch;
}

void FileWatches::remove(int watch) {
  if (seen_.erase(watch) != 0 && !failed_) calls_.unwatch_file(descriptor_, watch);
}

const FileEvents* FileWatches::events_of(int watch) {
  if (!take_events()) return nullptr;
  const auto it = seen_.find(watch);
  return it == seen_.end() ? nullptr : &it->second;
}

// Adds the events waiting to the counts of their watches; false once the group fails.
bool FileWatches::take_events() {
  if (failed_ || descriptor_ < 0) return !failed_;
  std::array<WatchEvent, 256> events;
  for (;;) {
    const int got = calls_.file_events(descriptor_, events.data(), static_cast<int>(events.size()));
    if (got < 0) {
      failed_ = true;  // it tells nothing more
      return false;
    }
    if (got == 0) return true;
    for (const WatchEvent& event : std::span(events.data(), static_cast<std::size_t>(got))) {
      if (event.watch < 0) {
        // Events were lost: each file watched may have been written.
        for (auto& [watch, seen] : seen_)
          ++seen.writes;
        continue;
      }
      // Events of a watch ended since are no one's.
      const auto it = seen_.find(event.watch);
      if (it == seen_.end()) continue;
      it->second.opens += event.told.opens;
      it->second.writes += event.told.writes;
      it->second.write_closes += event.told.write_closes;
      it->second.other_closes += event.told.other_closes;
    }
  }
}

FileWatch::FileWatch(HostCalls calls, FileWatches& watches, int fd) {
  watch_ = watches.add(fd);
  if (watch_ < 0 && errno == EEXIST) {
    own_ = std::make_unique<FileWatches>(calls);
    watch_ = own_->add(fd);
  }
  if (watch_ >= 0) watches_ = own_ ? own_.get() : &watches;
}

FileWatch::~FileWatch() {
  if (watch_ >= 0) watches_->remove(watch_);
}

void FileWatch::take_events() {
  if (watch_ < 0) return;
  if (const FileEvents* told = watches_->events_of(watch_)) {
    seen_ = *told;
  } else {
    watches_->remove(watch_);
    watch_ = -1;
  }
}

bool FileWatch::written() {
  take_events();
  return seen_.writes > 0 || seen_.write_closes > 0;
}

int FileWatch::held_open() {
  take_events();
  return std::max(0, seen_.opens - seen_.write_closes - seen_.other_closes);
}

}  // namespace kestrune
