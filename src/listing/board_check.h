// The check of a board: the run itself (its driver, trap, addresses, guards, reader,
// ordering, writer and failure table) over a dry platform (listing/dry_platform.h),
// which answers every call as the real one would and changes nothing; the new
// listing's bytes are held against the file they take the place of. Each area's
// outcome is what the run told its observer there, so it says what a run does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "listing/listing_comparison.h"
#include "listing/listing_upkeep.h"
#include "listing/run_observer.h"
#include "platform/platform.h"

namespace kestrune {

struct Runtime;

// The first entry that stands after one with a greater name, as `sort -c` finds it.
struct FirstDisorder {
  std::size_t line = 0;  // of the later entry; 0 when the entries are in order
  std::string before;    // the greater name, which stands first
  std::string after;     // the smaller name, on `line`
};

// An entry's name as the ordering takes it, and the line it stands on.
struct NamedEntry {
  std::string name;
  std::size_t line = 0;
};

struct AreaCheck {
  enum class State : std::uint8_t {
    Sorted,         // a run writes the listing again byte for byte
    Reorder,        // a run changes the order of its lines
    Rewrite,        // same order, other bytes: line ends, NUL bytes, text after a Ctrl-Z
    LoneLf,         // lines ending in a lone LF run together and are not sorted (a run may
                    // write it again byte for byte: bytes_unchanged)
    BackupOnly,     // only files.bak: a run writes files.bbs anew from it
    NoListing,      // neither file: a run leaves an empty files.bbs and reports
    MissingFolder,  // a run ends with Path not found
    Fails,          // a run ends with the report of `failure`
    Upkeep,         // a run adds or leaves out entries (--add-unlisted, --prune)
    FolderHeld,     // another process holds the folder now: a run would wait, then pass it
    LeftChanging,   // a run takes the listing for one that keeps changing and leaves it
  };
  AreaNames names;
  State state = State::Sorted;
  ListingCounts counts;
  RunError failure;  // MissingFolder, NoListing, Fails: the report a run would end with
  // Fails: why a guard of the run leaves the area as it is, in the operator's words;
  // empty where the report's own remedy says it.
  std::string reason;
  // Fails: the permission the user lacks that the run's step would need.
  PermissionRefusal refusal = PermissionRefusal::None;
  std::string read_path;  // the file read: the listing, or for BackupOnly the backup
  FirstDisorder disorder;
  std::size_t first_moved_header_line = 0;  // 0 when no header line moves up
  FirstDifference difference;               // Rewrite: where the bytes first differ
  bool bytes_unchanged = false;             // LoneLf: a run writes the same bytes again
  // What a run does that the operator should know, where it reads the listing: a
  // read-only listing becomes a read-only backup, where the next run stops; a new
  // listing that would belong to another user; a symbolic link kept as the backup.
  bool listing_read_only = false;
  OwnerChange owner_change;
  SymbolicLink listing_link;
  // With CheckOptions::keep_bytes: the file read and what a run would write there.
  std::string current_bytes;
  std::string new_bytes;
  // With CheckOptions::entry_names: every entry, in the order read.
  std::vector<NamedEntry> entries;

  // What --add-unlisted and --prune change, where the run's settings ask for them.
  ListingUpkeep upkeep;
  // With a file list (--all-files): the entries a run lists in it.
  std::size_t listed = 0;
  // Whether a run would end with a report in this area (with -k: report and go on).
  bool run_stops_here() const {
    return state == State::NoListing || state == State::MissingFolder || state == State::Fails;
  }
  // Whether a run writes the area's listing anew: not where it stops with a report,
  // nor where it leaves the area as it stands (its folder held, its listing changing).
  bool run_writes_listing() const {
    return !run_stops_here() && state != State::FolderHeld && state != State::LeftChanging;
  }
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

// What the check keeps of each area besides its state, for the sinks that want more.
struct CheckOptions {
  bool keep_bytes = false;   // the current and the new bytes of the listing (--diff)
  bool entry_names = false;  // the entries' names and lines (--audit)
};

using AreaCheckSink = std::function<void(const AreaCheck&)>;

// Runs the run over a dry platform on `rt`'s platform, as a run with -k goes (every
// area is looked at, also after one where a run would end with its report), holding
// the control file and each area's folder against runs (never against other checks);
// each area's outcome goes to `each_area` as the run ends it, and the observer hears
// of each item read. Raises nothing.
BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area,
                       const CheckOptions& options = {});

}  // namespace kestrune
