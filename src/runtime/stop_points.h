// Where a run stops when it is asked to (platform/stop_request.h): at the points that
// call stop_if_asked, between the run's steps and every so often in the long loops of
// reading, ordering and writing a listing. StopRequested then unwinds to the run
// driver, which leaves the area being handled as it stood before the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace kestrune {

// Thrown at a safe point once the run has been asked to stop.
struct StopRequested {
  int signal_number = 0;
};

inline void stop_if_asked(const Runtime& rt) {
  if (rt.stop == nullptr) return;
  if (const int s = rt.stop->signal_number(); s != 0) throw StopRequested{s};
}

// A stop point inside a loop that is cheap to pass: it looks once in so many rounds.
class StopPoint {
 public:
  explicit StopPoint(const Runtime& rt) : rt_(rt) {}
  void pass() {
    if ((++rounds_ & kEvery) == 0) stop_if_asked(rt_);
  }

 private:
  static constexpr std::uint32_t kEvery = 4096 - 1;
  const Runtime& rt_;
  std::uint32_t rounds_ = 0;
};

// Where the run was when it stopped, for the operator's line.
struct StopPlace {
  std::string_view in_area;    // the area being handled (its listing, or its prefix)
  std::string_view last_done;  // else the last area finished, if any
  bool run_had_ended = false;  // the run had done all it had to
  bool ended_with_report = false;
  bool areas_after = true;  // areas were still to be sorted after that one
};

// The line on standard error that says the run stopped, why and where: which area
// kept its listing, and whether areas after it were left unsorted.
std::string stopped_line(std::string_view signal_name, const StopPlace& place);

}  // namespace kestrune
