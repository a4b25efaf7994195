// The guards of an area: what a run makes sure of before it deletes anything of an
// area, and the operator's lines that say why it leaves one as it is. A run and a
// check pass each area through the same guards, so that the check finds what the run
// would; only the run holds the area's folder while it handles it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "listing/listing_counts.h"
#include "listing/run_observer.h"
#include "platform/platform.h"

namespace kestrune {

// What the run's error trap does with a failure of a step: a missing file is passed
// over, and the run goes on with the next step; any other failure ends the run with
// its report.
inline bool run_passes_over(std::uint16_t code) {
  return code == err::kFileNotFound;
}

// What an area holds once its guards let it through.
enum class AreaHolds : std::uint8_t {
  Listing,     // files.bbs, with or without an old files.bak beside it
  BackupOnly,  // files.bak alone: a run ended between the rename and the new listing
};

// The area's folder stayed held by another process for as long as a run waits: the
// area is left as it stands, and the run goes on with the next one.
struct FolderStayedHeld {};

// Where a guard's reason goes before the guard raises the RunError a run ends with:
// the cause and what to do, in words for the operator.
using GuardReason = std::function<void(const std::string& reason)>;

// Passes the area through the guards, in the order a run meets them before it
// deletes anything: a wildcard in its names (64, said by the report's diagnostic);
// its folder held against other runs, where `hold` says how to wait for it (a run's;
// a check, which changes nothing, holds nothing): FolderStayedHeld where another
// process kept it; names that differ only in letter case (75); for an area with a
// listing, a listing that shows the backup, being a symbolic link to it or a mount
// point (75); a listing that is a symbolic link leading nowhere (75). Each refusal
// but the wildcard's tells `reason` why first. Raises 53, which a run passes over,
// for an area with neither file.
AreaHolds guard_the_area(Platform& platform, const AreaNames& names, FolderWait* hold,
                         const GuardReason& reason);

// The warning for a listing with lines ending in LF without CR, which run together:
// how many, where the first is, and the remedies.
std::string lone_lf_warning(const std::string& listing_path, const ListingCounts& counts);
// "3 lines end in LF without CR (the first is line 12)", of a listing read.
std::string lone_lf_words(const ListingCounts& counts);
// The remedies for such a listing: the one-time conversion, or the run's option.
std::string lone_lf_remedy();
// The warning for a listing that changed `times` times while the run sorted it: on
// the first visit, that the run tries it once more at its end; on that last one, that
// it is left for the next run.
std::string changing_listing_warning(const std::string& listing_path, int times, bool first_visit);
// Who holds a folder, in words: another kestrune run, or another program.
std::string folder_holder_words(const FolderHolder& holder);
// The warning before a run waits for the folder of `listing_path`.
std::string folder_wait_warning(const std::string& listing_path, const FolderHolder& holder,
                                int longest_seconds);
// The warning for an area left as it stands because its folder stayed held.
std::string folder_stayed_held_warning(const std::string& listing_path, const FolderHolder& holder,
                                       int longest_seconds);
// The warning for a new listing that could not keep its old one's owner and group.
std::string owner_not_kept_warning(const std::string& listing_path);
// The error for a control file that cannot be locked against a second run.
std::string control_file_unlocked_error(std::string_view control_file_path);

}  // namespace kestrune
