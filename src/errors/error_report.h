// The ErrorReport line and the texts of start-up failures.
#pragma once

#include <optional>
#include <string>

#include "errors/run_error.h"
#include "platform/platform.h"

namespace kestrune {

// SSSS of the report: one value for the whole run.
inline constexpr std::uint16_t kErrorSegment = 0x1F6B;

// CR LF, the message, " in line 0 of module KESTRUNE at address SSSS:OOOO" for a
// numbered RunError, CR LF.
std::string error_report_bytes(const RunError& error);

// What to print, and that the run must not start, when the platform fails the
// start-up checks; an empty text ends the process silently.
std::optional<std::string> startup_failure(Platform& platform);
std::string startup_failure_bytes(std::uint16_t code);

}  // namespace kestrune
