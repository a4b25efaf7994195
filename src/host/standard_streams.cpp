#include "host/standard_streams.h"

#include <cerrno>
#include <csignal>

#include "host/errno_table.h"

namespace kestrune {

void DescriptorStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls_->write(fd_, bytes.data(), bytes.size());
    if (n < 0 && was_interrupted(errno)) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void protect_standard_streams(const SystemCalls& calls) {
  for (const int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    if (calls.descriptor_flags(fd) >= 0) continue;
    const int null = calls.open("/dev/null", fd == kStandardInput ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) {
      calls.duplicate_to(null, fd);
      calls.close(null);
    }
  }
  calls.ignore_signal(SIGPIPE);
}

}  // namespace kestrune
