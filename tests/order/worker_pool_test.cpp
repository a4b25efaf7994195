// The pool of threads: every part of a job runs once, jobs follow one another on
// the same threads, and a part's failure reaches the caller after the job.
#include "order/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

TEST(WorkerPool, RunsEveryPartOnceInJobAfterJob) {
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkerPool workers(threads);
    std::set<std::thread::id> seen_threads;
    std::mutex seen_mutex;
    // The same pool takes all six jobs, from an empty one to one with far more parts than threads.
    for (const std::size_t parts : std::vector<std::size_t>{0, 1, 2, 7, 64, 1000}) {
      std::vector<std::atomic<int>> runs(parts);
      workers.run(parts, [&](std::size_t i) {
        runs[i].fetch_add(1);
        // Parts may run at the same time. The counters are atomic, but the set is not, so inserts
        // take turns.
        const std::lock_guard lock(seen_mutex);
        seen_threads.insert(std::this_thread::get_id());
      });
      for (std::size_t i = 0; i < parts; ++i)
        ASSERT_EQ(runs[i].load(), 1) << parts << " parts, part " << i;
    }
    // The ids gather over all the jobs. Fewer than the pool's threads is allowed, since one quick
    // thread may take several parts.
    EXPECT_LE(seen_threads.size(), threads) << "no more threads than the pool has";
    EXPECT_EQ(workers.threads(), threads);
  }
}

TEST(WorkerPool, AFailingPartFailsTheJobAndThePoolGoesOn) {
  WorkerPool workers(4);
  std::atomic<int> finished{0};
  EXPECT_THROW(workers.run(50,
                           [&](std::size_t i) {
                             // Part 17 throws before it counts itself, so 50 parts leave the
                             // counter at 49.
                             if (i == 17) throw std::runtime_error("part 17");
                             finished.fetch_add(1);
                           }),
               std::runtime_error);
  // The count is read as soon as the exception arrives, so run must hold it back until the other
  // parts are done.
  EXPECT_EQ(finished.load(), 49) << "the other parts still run";
  std::atomic<int> next{0};
  // The earlier failure must not surface again in this job.
  workers.run(10, [&](std::size_t) { next.fetch_add(1); });
  EXPECT_EQ(next.load(), 10);
}

}  // namespace
}  // namespace kestrune
