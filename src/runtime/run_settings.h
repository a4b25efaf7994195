// RunSettings: the choices an operator can make for one run (the defaults are the
// run without options), and how a run ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

struct RunSettings {
  // A lone LF ends a line when listings and the control file are read, for files kept
  // with Unix line ends; new listings still end every line with CR LF.
  bool lf_ends_lines = false;
  // Listing upkeep, each off without its option: an entry added for each file of an
  // area's folder that no entry names, the entries whose file is gone left out, and
  // one list of every area's files written after the last area.
  bool add_unlisted = false;
  bool prune = false;
  std::string all_files = {};  // the board name of the file list; empty for none
  int new_files_days = -1;     // the file list holds only entries of files this new; -1: all

  bool keeps_up_listings() const { return add_unlisted || prune; }
};

// How a run ended: every area done, with an error report (which the exit code shows
// only when the operator asks for it), or stopped when asked to, at a safe point.
enum class RunOutcome : std::uint8_t { Completed, EndedWithReport, Stopped };

// The option that turns `lf_ends_lines` on; the warning about LF line ends names it.
inline constexpr std::string_view kLfEndsLinesOption = "--lf-ends-lines";

}  // namespace kestrune
