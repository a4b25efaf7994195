// Writing to the process's standard output or error, where a failure to write is
// ignored: screen text and reports must never stop a run.
#pragma once

#include <string_view>

namespace kestrune {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all bytes, retrying after interruptions; gives up silently on failure.
void write_all(int fd, std::string_view bytes);

}  // namespace kestrune
