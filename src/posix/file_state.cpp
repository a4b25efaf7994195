#include "posix/file_state.h"

#include <time.h>

namespace kestrune {

namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec plus(const timespec& a, const timespec& b) {
  timespec sum{a.tv_sec + b.tv_sec, a.tv_nsec + b.tv_nsec};
  if (sum.tv_nsec >= 1'000'000'000L) {
    sum.tv_nsec -= 1'000'000'000L;
    ++sum.tv_sec;
  }
  return sum;
}

// The clock's ticks are a few milliseconds; a wait that goes on longer meets a clock
// that is set back, and ends.
constexpr long kPause = 500'000;  // ns
constexpr int kMostPauses = 100;

}  // namespace

FileState state_from(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, S_ISLNK(st.st_mode)};
}

std::optional<FileState> state_of(const HostCalls& calls, int fd) {
  struct stat st {};
  if (calls.fstat_now(fd, &st) != 0) return std::nullopt;
  return state_from(st);
}

std::optional<FileState> state_at(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  if (calls.stat_now(path.c_str(), 0, &st) != 0) return std::nullopt;
  return state_from(st);
}

std::optional<FileState> state_led_to(const HostCalls& calls, const std::string& path) {
  struct stat st {};
  if (calls.stat_now(path.c_str(), 1, &st) != 0) return std::nullopt;
  return state_from(st);
}

bool same_file(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool same_bytes(const FileState& a, const FileState& b) {
  return same_file(a, b) && a.size == b.size && same_time(a.modified, b.modified);
}

bool unchanged(const FileState& a, const FileState& b) {
  return same_bytes(a, b) && same_time(a.changed, b.changed);
}

bool wait_past_the_tick(const HostCalls& calls, const FileState& state) {
  for (int pauses = 0; pauses < kMostPauses; ++pauses) {
    timespec now{};
    timespec tick{};
    if (calls.coarse_clock(&now, &tick) != 0) return pauses > 0;
    // Written before this tick, or at a time to come that no write of now can give.
    if (before(state.modified, now) || !before(state.modified, plus(now, tick))) {
      return pauses > 0;
    }
    calls.pause_for(kPause);
  }
  return true;
}

}  // namespace kestrune
