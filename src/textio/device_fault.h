// The RunErrors that critical faults of drives and devices give.
#pragma once

#include "textio/platform.h"

namespace kestrune {

// Raises the RunError of a critical fault, or 70 for a sharing or lock violation,
// if the status reports one. Faults are never retried or ignored, and nobody is asked.
void raise_if_device_fault(const PlatformStatus& status);

// A refused read, write or close of an open file: its device fault's RunError, 70
// for a sharing or lock violation, else 75 "Path/File access error".
[[noreturn]] void raise_for_refused_transfer(const PlatformStatus& status);

}  // namespace kestrune
