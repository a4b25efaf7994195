// The host's reader of uploaded archives: the description its uploader put at the top
// of an archive (FILE_ID.DIZ, else DESC.SDI), read with libarchive within bounds, so
// that a damaged or hostile archive (truncated, a bomb, a huge or encrypted member, a
// name that climbs out) costs a bounded time and memory and yields nothing. libarchive
// is loaded when the first archive is read; where it cannot be, the reader finds
// nothing, as does the reader of a build without libarchive (KESTRUNE_ARCHIVES=OFF).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/archive_reader.h"
#include "posix/system_calls.h"

namespace kestrune {

struct ArchiveBounds {
  std::size_t members = 10'000;    // members looked at, at most
  long long milliseconds = 2'000;  // time spent on one archive, at most
};

// A line for the operator: said once, where libarchive cannot be loaded.
using ArchiveNotice = std::function<void(const std::string& line)>;

std::unique_ptr<ArchiveReader> make_archive_reader(HostCalls calls, ArchiveBounds bounds = {},
                                                   ArchiveNotice notice = {});

// For --version: which archives this build reads descriptions from, if any, and with
// which libarchive (loaded to ask it), or why it cannot be loaded.
std::string archive_support(HostCalls calls);

}  // namespace kestrune
