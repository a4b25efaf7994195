// The check of a board: the control file and every area passed through the run's own
// steps (its guards, its reader, its ordering and its writer), with the new listing's
// lines going to a comparison with the file as it stands instead of to a file, and
// nothing written, renamed or deleted. Each area's outcome says what a run would do
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "listing/listing_upkeep.h"
#include "listing/run_observer.h"
#include "platform/platform.h"

namespace kestrune {

struct Runtime;

// The first place where a listing in order differs from what a run writes, and why.
struct FirstDifference {
  enum class Cause : std::uint8_t {
    None,
    CrAlone,         // a line ends in CR without LF
    LfAlone,         // a line ends in LF without CR (where a lone LF ends lines)
    NoFinalLineEnd,  // the last line has no line end
    NulByte,         // a NUL byte, which reading drops
    CtrlZ,           // a Ctrl-Z, which ends the text: what follows it is dropped
    OtherBytes,      // anything else (the file changed while it was read)
  };
  Cause cause = Cause::None;
  std::size_t line = 0;  // counted from 1 as the reader counts lines
};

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
    Upkeep,         // a run adds or leaves out entries (--add-unlisted, --prune)
    Rewrite,        // same order, other bytes: line ends, NUL bytes, text after a Ctrl-Z
    LoneLf,         // lines ending in a lone LF run together and are not sorted (a run may
                    // write it again byte for byte: bytes_unchanged)
    BackupOnly,     // only files.bak: a run writes files.bbs anew from it
    NoListing,      // neither file: a run leaves an empty files.bbs and reports
    MissingFolder,  // a run ends with Path not found
    Fails,          // a run ends with the report of `failure`
    NotReached,     // a run ends with a report in an area before this one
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
  // With CheckOptions::upkeep: what --add-unlisted and --prune change.
  ListingUpkeep upkeep;
  // With a file list (--all-files): the entries a run lists in it.
  std::size_t listed = 0;

  // Whether a run would end with a report in this area, and so never reach the next.
  bool run_stops_here() const {
    return state == State::NoListing || state == State::MissingFolder || state == State::Fails;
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
  bool every_area = false;   // every area read, also after one where a run would stop
  bool upkeep = false;       // the entries kept up as the run's settings ask (--prune, ...)
};

using AreaCheckSink = std::function<void(const AreaCheck&)>;

// Reads the control file, holding it against runs while it reads (never against
// other checks), and checks each area in its order; the observer hears of each item
// read. After an area where a run would end with a report, the later items are
// handed on NotReached, unread, unless every area is asked for. Raises nothing.
BoardCheck check_board(Runtime& rt, RunObserver* observer, const AreaCheckSink& each_area,
                       const CheckOptions& options = {});

}  // namespace kestrune
