// A few threads that share the parts of one job at a time. They are started on
// the first job that asks for them and wait between jobs, so that a run starts
// them once, however many listings it orders.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune {

class WorkerPool {
 public:
  // `threads`: how many threads share a job, this one among them; 0: as many as
  // the machine has cores, up to 8.
  explicit WorkerPool(std::size_t threads = 0);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  std::size_t threads() const { return threads_; }
  // How many parts to cut a job of `items` items into: one, where there are too
  // few to be worth the threads' waking, else a few for each thread, so that one
  // held up by the machine's other work holds up no one else.
  std::size_t parts_for(std::size_t items) const { return items < 16384 ? 1 : 4 * threads_; }

  // Runs part(0) to part(parts - 1), shared among the threads, and returns when all
  // are done; the first exception of a part is thrown again here. Where no thread
  // can be started, this one runs every part.
  void run(std::size_t parts, const std::function<void(std::size_t)>& part);

 private:
  void start_helpers();
  void help();
  // Runs parts of the current job until none is left.
  void take_parts(std::unique_lock<std::mutex>& lock);
  // Waits with the mutex held until `ready()`: first looking for a while without
  // it, since the next job (or the end of this one) mostly comes within
  // microseconds, sooner than a sleeping thread wakes; then asleep on `event`.
  template <typename Ready>
  void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& event, Ready ready);

  std::size_t threads_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  // All of these changed with the mutex held; the atomic ones also looked at
  // without it, while waiting.
  std::atomic<std::size_t> job_ = 0;      // counts the jobs, so that a helper sees a new one
  std::atomic<std::size_t> running_ = 0;  // parts taken and not finished yet
  std::atomic<bool> stopping_ = false;
  const std::function<void(std::size_t)>* part_ = nullptr;
  std::size_t parts_ = 0;
  std::size_t next_part_ = 0;
  std::exception_ptr failure_;
};

}  // namespace kestrune
