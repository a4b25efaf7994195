/*
 * Builds the operator's line by testing the StopPlace in a fixed order: a run that had ended comes
 * first, then in_area, then last_done, and with neither name set the line says that no area was
 * sorted.
 */
#include "runtime/stop_points.h"

namespace kestrune {

std::string stopped_line(std::string_view signal_name, const StopPlace& place) {
  std::string line = "kestrune: stopped by ";
  line.append(signal_name);
  if (place.run_had_ended) {
    return line + (place.ended_with_report
                       ? " after the run had ended with its report; nothing more was to be done"
                       : " after the run had sorted every area; nothing more was to be done");
  }
  const std::string_view after =
      place.areas_after ? "; the areas after it were not sorted" : "; no area came after it";
  // With both names set, in_area wins and last_done goes unmentioned.
  if (!place.in_area.empty()) {
    line.append(" while sorting ").append(place.in_area);
    return line.append(": its listing was kept under its name as it stands, unsorted")
        .append(after);
  }
  if (!place.last_done.empty()) {
    line.append(" after sorting ").append(place.last_done);
    return line.append(": its new listing was kept").append(after);
  }
  // Here areas_after has no effect, as the text already covers every listing.
  return line + " before it sorted any area: every listing was kept as it stood";
}

}  // namespace kestrune
