// What the run tells the operator's side as it goes: each area prefix read, what its
// guards found, its listing read, each area sorted, and the failure that ended it.
// Nothing here changes the run. A check is made of what a run over its dry platform
// tells here (listing/board_check.h).
#pragma once

#include <cstddef>
#include <string>

#include "errors/run_error.h"
#include "listing/listing_counts.h"
#include "listing/listing_reader.h"
#include "order/entry_table.h"

namespace kestrune {

struct ListingUpkeep;

// One area as the run names it: the prefix as written in the control file and the
// two paths formed from it (empty until formed).
struct AreaNames {
  std::string prefix;
  std::string backup_path;
  std::string listing_path;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  /// An item of the control file was read; `first` for the file's first item.
  virtual void item_read(const std::string& /*item*/, bool /*first*/) {}
  /// The area passed its guards: it holds its listing, or (`backup_only`) only its
  /// backup, from which the run writes the listing anew.
  virtual void area_let_through(const AreaNames& /*area*/, bool /*backup_only*/) {}
  /// A guard leaves the area as it is, for `reason` (in the operator's words); the
  /// step then fails with its report.
  virtual void area_refused(const AreaNames& /*area*/, const std::string& /*reason*/) {}
  /// Whether the run is to note where the lines of each listing stand (listing_read).
  virtual bool wants_line_positions() const { return false; }
  /// The area's listing was read whole: its entries in the order read, before they are
  /// ordered, and where its lines stood (empty unless wants_line_positions).
  virtual void listing_read(const AreaNames& /*area*/, const EntryTable& /*entries*/,
                            const LinePositions& /*positions*/) {}
  /// The entries the area's new listing is to hold, in the order read, once kept up:
  /// what --add-unlisted and --prune changed (nothing without them).
  virtual void entries_to_write(const AreaNames& /*area*/, const EntryTable& /*entries*/,
                                const ListingUpkeep& /*upkeep*/) {}
  /// The area's new listing is written and closed.
  virtual void area_sorted(const AreaNames& /*area*/, const ListingCounts& /*counts*/) {}
  /// The run ended with the report of `error`, in `area` or (null) outside one;
  /// `explained`: the run has told the operator why and what to do itself.
  virtual void ended_with_report(const RunError& /*error*/, const AreaNames* /*area*/,
                                 bool /*explained*/) {}
  /// With keep_going: the area failed with the report of `error`, was put back, and
  /// the run goes on with the next area.
  virtual void area_failed(const RunError& /*error*/, const AreaNames& /*area*/,
                           bool /*explained*/) {}
  /// Another program kept changing the area's listing to the end of the run: it is
  /// left as it stands, unsorted.
  virtual void area_left_changing(const AreaNames& /*area*/) {}
  /// Another process held the area's folder for longer than the run waits: it is left
  /// as it stands, unsorted, and the run goes on with the next area.
  virtual void area_left_held(const AreaNames& /*area*/) {}
  /// Whether the run, ending with a report in an area, is to count the areas after it.
  virtual bool wants_areas_not_reached() const { return false; }
  /// The areas of the control file after the one where the run ended with a report.
  virtual void areas_not_reached(std::size_t /*count*/) {}
};

}  // namespace kestrune
