// The fixed names of the board's files and the channels the run reads them on.
#pragma once

#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "platform/bytes.h"

namespace kestrune {

inline constexpr std::string_view kControlFilePath = "c:\\opus\\kestrune.ctl";
inline constexpr std::string_view kBackupName = "files.bak";
inline constexpr std::string_view kListingName = "files.bbs";

inline constexpr int kControlChannel = 1;
inline constexpr int kBackupChannel = 2;
inline constexpr int kListingChannel = 3;

// The prefix joined with a file name, as it stands: 5 "Illegal function call" when
// the result would be longer than a string may be.
inline std::string area_file(const std::string& prefix, std::string_view name) {
  if (prefix.size() + name.size() > kMaxStringLength) raise_run_error(err::kIllegalFunctionCall);
  return prefix + std::string(name);
}

}  // namespace kestrune
