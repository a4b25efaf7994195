// The RunErrors that critical faults of drives and devices give.
#pragma once

#include "textio/platform.h"

namespace kestrune {

// Raises the RunError of a critical fault, or 70 for a sharing or lock violation,
// if the status reports one. Faults are never retried or ignored, and nobody is asked.
void raise_if_device_fault(const PlatformStatus& status);

}  // namespace kestrune
