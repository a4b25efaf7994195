// Every failure a platform call can report, named as docs/host-mapping.md names its
// rows: the tests of each operation make its calls fail with each of them in turn.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrune::test {

struct NamedFailure {
  std::string name;  // "access denied (5)", "device fault: drive not ready", ...
  PlatformStatus status;
};

// Each failure kind, then each critical fault of a drive or device.
const std::vector<NamedFailure>& every_platform_failure();

}  // namespace kestrune::test
