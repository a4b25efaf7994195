// RunSettings: the choices an operator can make for one run. The defaults are the
// run as it always was.
#pragma once

#include <string_view>

namespace kestrune {

struct RunSettings {
  // A lone LF ends a line when listings and the control file are read, for files kept
  // with Unix line ends; new listings still end every line with CR LF.
  bool lf_ends_lines = false;
};

// The option that turns `lf_ends_lines` on; the warning about LF line ends names it.
inline constexpr std::string_view kLfEndsLinesOption = "--lf-ends-lines";

}  // namespace kestrune
