// The check of a board: the control file and every area read as a run reads them,
// with the same reader and ordering, and nothing written, renamed or deleted. Each
// area's outcome says what a run would do there.
#pragma once

#include <cstdint>
#include <functional>

#include "errors/run_error.h"
#include "listing/run_observer.h"

namespace kestrune {

struct Runtime;

struct AreaCheck {
  enum class State : std::uint8_t {
    Sorted,         // a run writes the listing again byte for byte
    Reorder,        // a run changes the order of its lines
    Rewrite,        // same order, other bytes: line ends, NUL bytes, text after a Ctrl-Z
    LoneLf,         // lines ending in a lone LF run together and are not sorted
    BackupOnly,     // only files.bak: a run writes files.bbs anew from it
    NoListing,      // neither file: a run leaves an empty files.bbs and reports
    MissingFolder,  // a run ends with Path not found
    Fails,          // a run ends with the report of `failure`
  };
  AreaNames names;
  State state = State::Sorted;
  ListingCounts counts;
  RunError failure;  // MissingFolder, NoListing, Fails: the report a run would end with
};

struct BoardCheck {
  enum class State : std::uint8_t {
    Read,   // every item of the control file was checked
    Busy,   // a run holds the board now
    Fails,  // the control file cannot be read: a run ends with `failure`
  };
  State state = State::Read;
  RunError failure;
};

using AreaCheckSink = std::function<void(const AreaCheck&)>;

// Reads the control file, holding it against runs while it reads (never against
// other checks), and checks each area in its order; the observer hears of each item
// read. Raises nothing.
BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area);

}  // namespace kestrune
