#include "terminal/standard_streams.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "posix/errno_table.h"

namespace kestrune {

namespace {

// One number of "device:inode", moving `from` past it; false unless digits are there.
bool read_number(const char*& from, const char* end, unsigned long long& into) {
  const auto [stop, error] = std::from_chars(from, end, into);
  if (error != std::errc() || stop == from) return false;
  from = stop;
  return true;
}

}  // namespace

void DescriptorStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls_.write(fd_, bytes.data(), bytes.size());
    if (n <= 0) {
      // A write that takes no byte has failed too, though it names no error.
      const int error = n < 0 ? errno : EIO;
      if (failure_ == 0 && error != EPIPE) failure_ = error;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string DescriptorStream::failure() const {
  return failure_ == 0 ? std::string() : std::string(std::strerror(failure_));
}

void protect_standard_streams(const SystemCalls& table) {
  const HostCalls calls(table);
  for (const int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    if (calls.descriptor_flags(fd) >= 0) continue;
    const int null = calls.open("/dev/null", fd == kStandardInput ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) {
      calls.duplicate_to(null, fd);
      calls.close(null);
    }
  }
  ignore_closed_pipes(table);
  // A file-size limit (ulimit -f) then shows as a full disk, with its report.
  calls.ignore_signal(SIGXFSZ);
}

void ignore_closed_pipes(const SystemCalls& calls) {
  HostCalls(calls).ignore_signal(SIGPIPE);
}

bool standard_error_is_journal(const SystemCalls& calls) {
  const char* stream = calls.environment("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  const char* at = stream;
  const char* const end = stream + std::strlen(stream);
  unsigned long long device = 0;
  unsigned long long inode = 0;
  const bool well_formed = read_number(at, end, device) && at != end && *at++ == ':' &&
                           read_number(at, end, inode) && at == end;
  struct stat st {};
  return well_formed && calls.fstat(kStandardError, &st) == 0 && st.st_dev == device &&
         st.st_ino == inode;
}

}  // namespace kestrune
