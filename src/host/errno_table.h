// How the host's errno values are fitted to the platform's failure kinds and
// device faults. The one table; docs/host-mapping.md lists it.
#pragma once

#include "platform/platform.h"

namespace kestrune {

PlatformStatus status_from_errno(int error_number);

}  // namespace kestrune
