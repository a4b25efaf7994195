// The host's reader of uploaded archives: the description its uploader put at the top
// of an archive (FILE_ID.DIZ, else DESC.SDI), read with libarchive within bounds, so
// that a damaged or hostile archive (truncated, a bomb, a huge or encrypted member, a
// name that climbs out) costs a bounded time and memory and yields nothing. A build
// without libarchive (KESTRUNE_ARCHIVES=OFF) has a reader that finds nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/archive_reader.h"
#include "posix/system_calls.h"

namespace kestrune {

struct ArchiveBounds {
  std::size_t members = 10'000;    // members looked at, at most
  long long milliseconds = 2'000;  // time spent on one archive, at most
};

std::unique_ptr<ArchiveReader> make_archive_reader(HostCalls calls, ArchiveBounds bounds = {});

// For --version: which archives this build reads descriptions from, if any.
std::string archive_support();

}  // namespace kestrune
