// The reader of a build without libarchive: no file holds a description it can read.
#include "host/archive_descriptions.h"

namespace kestrune {

namespace {

class NoArchiveReader final : public ArchiveReader {
 public:
  ArchiveDescription description_in(std::span<const std::uint8_t>) override { return {}; }
};

}  // namespace

std::unique_ptr<ArchiveReader> make_archive_reader(HostCalls, ArchiveBounds, ArchiveNotice) {
  return std::make_unique<NoArchiveReader>();
}

std::string archive_support(HostCalls) {
  return "Built without archive support: --add-unlisted gives every file the placeholder "
         "description.";
}

}  // namespace kestrune
