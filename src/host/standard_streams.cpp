#include "host/standard_streams.h"

#include <cerrno>

namespace kestrune {

void DescriptorStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls_->write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kestrune
