/*
 * Builds the bytes printed for a failed run or a refused start. A text that is not empty begins
 * and ends with CR LF and takes its message from message_for; only codes 1 to 255 also get a
 * location.
 */
#include "errors/error_report.h"

#include <cstdio>

#include "errors/message_table.h"

namespace kestrune {

namespace {
constexpr std::string_view kModuleName = "KESTRUNE";
constexpr int kLineNumber = 0;
}  // namespace

std::string error_report_bytes(const RunError& error) {
  std::string out = "\r\n";
  out += message_for(error.code);
  if (is_numbered(error.code)) {
    // Nine characters, as in 1F6B:0010, and the terminating zero fill the buffer exactly.
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", kErrorSegment,
                  static_cast<unsigned>(error.address));
    out += " in line " + std::to_string(kLineNumber) + " of module ";
    out += kModuleName;
    out += " at address ";
    out += location;
  }
  out += "\r\n";
  return out;
}

std::string startup_failure_bytes(std::uint16_t code) {
  return "\r\n" + std::string(message_for(code)) + "\r\n";
}

std::optional<std::string> startup_failure(Platform& platform) {
  const DosVersion v = platform.version();
  // Below major version 2 the text is empty; 2 with a minor below 10 gets the version message, and
  // nullopt lets the run start.
  if (v.major < 2) return std::string();
  if (v.major == 2 && v.minor < 10) return startup_failure_bytes(err::kStartupDosVersion);
  return std::nullopt;
}

}  // namespace kestrune
