// The process's standard streams: output streams on their descriptors, and their
// protection before the run opens any file.
#pragma once

#include <string>
#include <string_view>

#include "platform/output_stream.h"
#include "posix/system_calls.h"

namespace kestrune {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes to a file descriptor, retrying after interruptions. A write that fails gives
// up its bytes and stops nothing; the stream keeps the first failure, so that the
// program can tell of it at its end. A pipe whose reader has gone away (EPIPE) is no
// failure: the reader stopped because it had read all it wanted.
class DescriptorStream final : public OutputStream {
 public:
  explicit DescriptorStream(int fd, const SystemCalls& calls) : fd_(fd), calls_(calls) {}
  void write(std::string_view bytes) override;
  // Why the first write that failed did ("No space left on device"); empty while
  // every byte was taken.
  std::string failure() const;

 private:
  int fd_;
  HostCalls calls_;
  int failure_ = 0;  // the errno of the first failure
};

// A closed standard stream would let the first file opened take its number, and
// screen text would land in a listing: each one closed is opened on /dev/null. A
// closed pipe must not end the run either (ignore_closed_pipes), nor a file that
// reaches the size limit of the process (the write then takes fewer bytes, as on a
// full disk).
void protect_standard_streams(const SystemCalls& calls);
// A write to a pipe whose reader has gone away fails with EPIPE instead of ending the
// process.
void ignore_closed_pipes(const SystemCalls& calls);

// Whether standard error is the system journal: systemd names the journal's stream
// in JOURNAL_STREAM as device:inode, and a line there may begin with its priority.
bool standard_error_is_journal(const SystemCalls& calls);

}  // namespace kestrune
