// The process's standard output and error as output streams.
#pragma once

#include <string_view>

#include "host/system_calls.h"
#include "platform/output_stream.h"

namespace kestrune {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes to a file descriptor, retrying after interruptions; gives up silently on
// failure.
class DescriptorStream final : public OutputStream {
 public:
  explicit DescriptorStream(int fd, const SystemCalls& calls = posix_system_calls())
      : fd_(fd), calls_(&calls) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
  const SystemCalls* calls_;
};

}  // namespace kestrune
