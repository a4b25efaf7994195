// RunSettings: the choices an operator can make for one run (the defaults are the
// run without options), and how a run ended.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

struct RunSettings {
  // A lone LF ends a line when listings and the control file are read, for files kept
  // with Unix line ends; new listings still end every line with CR LF.
  bool lf_ends_lines = false;
};

// How a run ended: every area done; every area visited, but some left as they stood
// unsorted (a listing that kept changing, a folder that stayed held); with an error
// report (the exit code shows these two only when the operator asks for it); or
// stopped when asked to, at a safe point.
enum class RunOutcome : std::uint8_t {
  Completed,
  CompletedWithAreasLeft,
  EndedWithReport,
  Stopped
};

// The option that turns `lf_ends_lines` on; the warning about LF line ends names it.
inline constexpr std::string_view kLfEndsLinesOption = "--lf-ends-lines";

}  // namespace kestrune
