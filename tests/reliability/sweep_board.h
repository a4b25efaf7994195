// The board the fault and crash sweeps run on, and what may stand on it afterwards:
// four areas, one with an old backup, one with a listing of many 512-byte blocks, one
// on its first run, and one with only the backup an ended run left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "posix/system_calls.h"
#include "runtime/warnings.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune::test {

struct SweepArea {
  std::string folder;       // the area's folder below the board
  std::string listing;      // host name of its listing
  std::string backup;       // host name of its backup
  std::string previous;     // the listing before any run
  std::string old_backup;   // the backup before any run, or empty for none
  bool has_listing = true;  // false: only the backup stands (it is `previous`)
  std::string sorted;       // the listing after a run, filled in by sorted_by()
};

class SweepBoard {
 public:
  SweepBoard();
  const std::vector<SweepArea>& areas() const { return areas_; }
  // Writes the board, as before any run, into an empty folder.
  void write_to(const TempFolder& folder) const;
  // Fills in each area's sorted listing from a run without faults.
  void learn_sorted_from(const TempFolder& folder);

  // After a run that ended with or without a report, or was cut off: every area has
  // its previous or its sorted listing under its name, or is as it was (an area that
  // had only its backup). With `crashed`, an area may also hold files that no search
  // can match. Empty when that holds, else what is wrong.
  std::string check_kept(const TempFolder& folder, bool crashed) const;
  // After a run without faults: every area sorted, with only its backup beside it.
  std::string check_sorted(const TempFolder& folder) const;

 private:
  std::vector<SweepArea> areas_;
};

// A whole run in this process on the board, through the given platform. Returns the
// redirected screen stream; the operator's lines go to `warnings` where one is given.
std::string run_in_process(Platform& platform, Warnings* warnings = nullptr);
// The same on the host: the board's folder as drive C and the working directory, through
// the given system calls.
std::string run_in_process(const TempFolder& board, const SystemCalls& calls = posix_system_calls(),
                           Warnings* warnings = nullptr);

// The operator's lines of a run, each without its line end.
class RecordedWarnings : public Warnings {
 public:
  // The warnings, as the operator reads them apart from errors and information.
  void note(Priority priority, std::string_view line) override {
    if (priority == Priority::Warning) lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

}  // namespace kestrune::test
