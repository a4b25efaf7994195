#include "host/laid_files.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace kestrune {

namespace {

// The files laid at one time: a run reads one listing at a time.
constexpr int kPlaces = 8;

struct LaidPlace {
  std::atomic<std::uintptr_t> begin{0};  // 0: free
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

LaidPlace places[kPlaces];
std::uintptr_t page_size = 0;
struct sigaction before_guard {};
SystemCalls guard_calls{};  // the calls the guard makes, taken when it is set up

std::size_t whole_pages(std::size_t length) {
  return (length + page_size - 1) & ~(page_size - 1);
}

LaidPlace* place_of(std::uintptr_t address) {
  for (LaidPlace& place : places) {
    const std::uintptr_t begin = place.begin.load();
    if (begin != 0 && address >= begin && address < place.end.load()) return &place;
  }
  return nullptr;
}

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  LaidPlace* place = info->si_code > 0 ? place_of(address) : nullptr;
  if (place != nullptr) {
    void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
    if (guard_calls.map_pages(page, page_size, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1) !=
        nullptr) {
      place->cut.store(true);
      return;
    }
  }
  // Not a laid file's page: the signal does what it did before the guard. A fault
  // comes again as the access is made again; a signal sent is sent again.
  guard_calls.signal_action(SIGBUS, &before_guard, nullptr);
  if (info->si_code <= 0) guard_calls.raise_signal(signal_number);
  (void)context;
}

bool guard_installed(const HostCalls& calls) {
  static const bool installed = [&] {
    guard_calls = calls.table();
    page_size = static_cast<std::uintptr_t>(calls.page_size());
    struct sigaction guard {};
    guard.sa_sigaction = on_bus_error;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    return calls.signal_action(SIGBUS, &guard, &before_guard) == 0;
  }();
  return installed;
}

}  // namespace

const void* lay_file(const HostCalls& calls, int fd, std::size_t length) {
  if (length == 0 || !guard_installed(calls)) return nullptr;
  const std::size_t laid = whole_pages(length);
  // The zeros after the file come from a reservation that the file is laid over.
  void* region = calls.map_pages(nullptr, laid + page_size, MAP_PRIVATE | MAP_ANONYMOUS, -1);
  if (region == nullptr) return nullptr;
  LaidPlace* free_place = nullptr;
  for (LaidPlace& place : places) {
    std::uintptr_t none = 0;
    if (place.begin.load() == 0 && place.end.load() == 0 &&
        place.end.compare_exchange_strong(none, reinterpret_cast<std::uintptr_t>(region) + laid)) {
      free_place = &place;
      break;
    }
  }
  if (free_place == nullptr) {
    calls.unmap_memory(region, laid + page_size);
    return nullptr;
  }
  free_place->cut.store(false);
  free_place->begin.store(reinterpret_cast<std::uintptr_t>(region));
  if (calls.map_pages(region, length, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd) == nullptr) {
    unlay_file(calls, region, length);
    return nullptr;
  }
  return region;
}

bool laid_file_cut(const void* view) {
  const LaidPlace* place = place_of(reinterpret_cast<std::uintptr_t>(view));
  return place != nullptr && place->cut.load();
}

int unlay_file(const HostCalls& calls, const void* view, std::size_t length) {
  LaidPlace* place = place_of(reinterpret_cast<std::uintptr_t>(view));
  const int unmapped = calls.unmap_memory(const_cast<void*>(view), whole_pages(length) + page_size);
  if (place != nullptr) {
    place->begin.store(0);
    place->end.store(0);
  }
  return unmapped;
}

}  // namespace kestrune
