/*
 * Splits a job among threads: thread_count gives how many are worth using, and run_in_parallel
 * runs the parts, the calling thread taking part 0 and those that got no thread. A part's
 * exception is held until the other parts are done.
 */
#include "order/parallel_work.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrune {

namespace {
constexpr std::size_t kMostThreads = 8;
}

std::size_t thread_count(std::size_t items, std::size_t items_per_thread, std::size_t limit) {
  // Rounded down: 250 items at 100 a thread want 2 threads.
  const std::size_t wanted = items / std::max<std::size_t>(items_per_thread, 1);
  if (wanted <= 1) return 1;  // without asking the system how many cores it has
  if (limit == 0)
    limit = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
  return std::min(wanted, limit);
}

void run_in_parallel(std::size_t parts, const std::function<void(std::size_t)>& part) {
  // One slot for each part, so the threads record failures without a lock.
  std::vector<std::exception_ptr> failures(parts);
  auto run_part = [&](std::size_t i) {
    try {
      part(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::size_t started = 1;  // part 0 runs on this thread
  try {
    threads.reserve(parts);
    for (; started < parts; ++started)
      threads.emplace_back(run_part, started);
  } catch (const std::system_error&) {
    // No more threads: this one runs what is left.
  } catch (const std::bad_alloc&) {
  }
  run_part(0);
  for (std::size_t i = started; i < parts; ++i)
    run_part(i);
  // Destroying an unjoined std::thread ends the program, so joining comes before rethrowing.
  for (auto& t : threads)
    t.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace kestrune
