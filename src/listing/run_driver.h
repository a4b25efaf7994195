// The run driver: the whole run, from installing the error trap to its end.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

struct Runtime;

inline constexpr std::string_view kControlFilePath = "c:\\opus\\kestrune.ctl";
inline constexpr std::string_view kBackupName = "files.bak";
inline constexpr std::string_view kListingName = "files.bbs";

// The banner's credit lines.
inline constexpr std::string_view kTitleLine = "Files area sorting program";
inline constexpr std::string_view kAuthorLine = "Author: Maren Tollefsrud";
inline constexpr std::string_view kSysopLine = "Sysop of Fjordside PC Users' Group";
inline constexpr std::string_view kBoardLine = "Skarv Point BBS  2:505/113";

// How a run ended: every area done, or with an error report (which the exit code
// shows only when the operator asks for it).
enum class RunOutcome : std::uint8_t { Completed, EndedWithReport };

// Performs the run.
RunOutcome run(Runtime& rt);

}  // namespace kestrune
