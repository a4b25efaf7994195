#include "order/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace kestrune {

namespace {
constexpr std::size_t kMostThreads = 8;
// How long a thread looks for the next job (or the end of the current one)
// before it sleeps: a few passes of an ordering's work, a blink for a run.
constexpr std::chrono::microseconds kLookingTime{200};
}  // namespace

WorkerPool::WorkerPool(std::size_t threads)
    : threads_(threads != 0 ? threads
                            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      kMostThreads)) {}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (auto& helper : helpers_)
    helper.join();
}

void WorkerPool::start_helpers() {
  try {
    helpers_.reserve(threads_ - 1);
    while (helpers_.size() + 1 < threads_)
      helpers_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones there are share the work.
  } catch (const std::bad_alloc&) {
  }
  threads_ = helpers_.size() + 1;
}

void WorkerPool::run(std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts == 0) return;
  if (parts > 1 && helpers_.empty() && threads_ > 1) start_helpers();
  std::unique_lock lock(mutex_);
  part_ = &part;
  parts_ = parts;
  next_part_ = 0;
  failure_ = nullptr;
  ++job_;
  if (parts > 1) job_ready_.notify_all();
  take_parts(lock);
  wait_for(lock, job_done_, [this] { return running_ == 0; });
  part_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::help() {
  std::unique_lock lock(mutex_);
  std::size_t seen = job_;
  for (;;) {
    wait_for(lock, job_ready_, [&] { return stopping_ || job_ != seen; });
    if (stopping_) return;
    seen = job_;
    take_parts(lock);
  }
}

template <typename Ready>
void WorkerPool::wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& event,
                          Ready ready) {
  if (ready()) return;
  lock.unlock();
  // Yielding while it looks, so that a machine with fewer cores than threads
  // runs the others.
  const auto until = std::chrono::steady_clock::now() + kLookingTime;
  while (!ready() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  lock.lock();
  event.wait(lock, ready);
}

void WorkerPool::take_parts(std::unique_lock<std::mutex>& lock) {
  while (part_ != nullptr && next_part_ < parts_) {
    const std::size_t i = next_part_++;
    ++running_;
    lock.unlock();
    std::exception_ptr failed;
    try {
      (*part_)(i);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (failed && !failure_) failure_ = failed;
    if (--running_ == 0 && next_part_ == parts_) job_done_.notify_all();
  }
}

}  // namespace kestrune
