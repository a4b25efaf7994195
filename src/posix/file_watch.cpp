#include "posix/file_watch.h"

#include <algorithm>
#include <string>

namespace kestrune {

FileWatch::FileWatch(HostCalls calls, int fd) : calls_(calls) {
  // The file the descriptor is open on, whatever bears its name now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  watch_ = calls_.watch_file(self.c_str());
}

FileWatch::~FileWatch() {
  if (watch_ >= 0) calls_.close(watch_);
}

void FileWatch::take_events() {
  if (watch_ >= 0 && calls_.file_events(watch_, &seen_) != 0) {
    calls_.close(watch_);  // it tells nothing more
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
