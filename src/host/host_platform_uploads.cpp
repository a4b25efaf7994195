// HostPlatform's services for the listing upkeep: a file's date and today's, as DOS
// keeps them, in the host's local time; and a folder read anew, for the uploads that
// arrived since it was first read.
#include <sys/stat.h>
#include <time.h>

#include "host/host_platform.h"

namespace kestrune {

namespace {

// The local date of a moment; DOS's first date where the host cannot tell.
DosDate local_date(const HostCalls& calls, time_t moment) {
  tm local{};
  if (calls.local_time(&moment, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

PlatformResult<DosDate> HostPlatform::file_date(FileHandle h) {
  if (find(h) == nullptr) return {{}, PlatformStatus::failed(FailureKind::AccessDenied)};
  struct stat st {};
  if (calls_.fstat(h, &st) != 0) return {{}, errno_status()};
  return {local_date(calls_, st.st_mtim.tv_sec), {}};
}

void HostPlatform::look_afresh(std::string_view full_name) {
  if (const auto folder = folder_to_hold(full_name)) names_.forget(*folder);
}

DosDate HostPlatform::today() {
  timespec now{};
  timespec tick{};
  if (calls_.coarse_clock(&now, &tick) != 0) return {};
  return local_date(calls_, now.tv_sec);
}

}  // namespace kestrune
