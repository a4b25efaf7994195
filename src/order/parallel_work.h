// Running independent parts of one job on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace kestrune {

// How many threads a job of `items` should use: one per `items_per_thread`, at most
// `limit` (0: as many as the machine has cores, up to 8), at least one.
std::size_t thread_count(std::size_t items, std::size_t items_per_thread, std::size_t limit = 0);

// Runs part(0) to part(parts - 1), each on its own thread, and returns when all
// are done; the first exception of a part is thrown again here. When no thread
// can be started the parts run one after the other on this one.
void run_in_parallel(std::size_t parts, const std::function<void(std::size_t)>& part);

}  // namespace kestrune
