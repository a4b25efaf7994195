// The areas named on the command line: each operand is an area prefix as the control
// file holds it (letters in either case) or the host folder of one. The control file
// is read, as the run reads it, to tell which of its items the operands name.
#pragma once

#include <string>
#include <vector>

#include "platform/host_view.h"
#include "platform/platform.h"

namespace kestrune {

struct NamedAreas {
  std::vector<std::string> items;  // the control file's items named, exactly as read
  std::string problem;             // the first operand that names no area; empty if none
};

// The items of the control file that the operands name, in the control file's order.
NamedAreas areas_named(Platform& platform, HostView& host, bool lf_ends_lines,
                       const std::vector<std::string>& operands);

}  // namespace kestrune
