// The process's standard streams: output streams on their descriptors, and their
// protection before the run opens any file.
#pragma once

#include <string_view>

#include "host/system_calls.h"
#include "platform/output_stream.h"

namespace kestrune {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes to a file descriptor, retrying after interruptions; gives up silently on
// failure.
class DescriptorStream final : public OutputStream {
 public:
  explicit DescriptorStream(int fd, const SystemCalls& calls = posix_system_calls())
      : fd_(fd), calls_(calls) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
  HostCalls calls_;
};

// A closed standard stream would let the first file opened take its number, and
// screen text would land in a listing: each one closed is opened on /dev/null. A
// closed pipe must not end the run either, nor a file that reaches the size limit of
// the process (the write then takes fewer bytes, as on a full disk).
void protect_standard_streams(const SystemCalls& calls = posix_system_calls());

// Whether standard error is the system journal: systemd names the journal's stream
// in JOURNAL_STREAM as device:inode, and a line there may begin with its priority.
bool standard_error_is_journal(const SystemCalls& calls = posix_system_calls());

}  // namespace kestrune
