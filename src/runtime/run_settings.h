// RunSettings: the choices an operator can make for one run (the defaults are the
// run without options), and how a run ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct RunSettings {
  // A lone LF ends a line when listings and the control file are read, for files kept
  // with Unix line ends; new listings still end every line with CR LF.
  bool lf_ends_lines = false;
  // An area whose step fails gets its report, is put back as after a report, and the
  // run goes on with the next area (as make -k goes on with other targets).
  bool keep_going = false;
  // Where not empty, only the control file's items that are one of these (exactly as
  // read) are handled; the others are read and passed over.
  std::vector<std::string> only_areas{};

  // Whether the run handles the control file's item: every one, unless areas were named.
  bool handles(const std::string& item) const {
    return only_areas.empty() ||
           std::find(only_areas.begin(), only_areas.end(), item) != only_areas.end();
  }
  // Listing upkeep, each off without its option: an entry added for each file of an
  // area's folder that no entry names, the entries whose file is gone left out, and
  // one list of every area's files written after the last area.
  bool add_unlisted = false;
  bool prune = false;
  std::string all_files = {};  // the board name of the file list; empty for none
  int new_files_days = -1;     // the file list holds only entries of files this new; -1: all

  bool keeps_up_listings() const { return add_unlisted || prune; }
};

// How a run ended: every area done; every area visited, but some left as they stood
// unsorted (a listing that kept changing, a folder that stayed held); with an error
// report (the exit code shows these only when the operator asks for it); stopped when
// asked to, at a safe point; or, with keep_going, every area done but some that
// failed, each with its report.
enum class RunOutcome : std::uint8_t {
  Completed,
  CompletedWithAreasLeft,
  EndedWithReport,
  Stopped,
  AreasFailed
};

// The option that turns `lf_ends_lines` on; the warning about LF line ends names it.
inline constexpr std::string_view kLfEndsLinesOption = "--lf-ends-lines";

}  // namespace kestrune
