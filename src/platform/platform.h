// The platform a run stands on: the MS-DOS services (platform/dos_services.h), the
// host's answers for an unattended run (platform/host_answers.h) and the speed hints
// (platform/speed_hints.h), three interfaces because their callers differ. The host
// implementation maps them onto POSIX; a check's dry platform lays a view over it
// that changes nothing; a fault-injecting wrapper makes chosen calls fail for tests.
#pragma once

#include "platform/dos_services.h"
#include "platform/host_answers.h"
#include "platform/platform_types.h"
#include "platform/speed_hints.h"

namespace kestrune {

class Platform : public DosServices, public HostAnswers, public SpeedHints {};

}  // namespace kestrune
