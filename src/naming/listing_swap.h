// How a new listing takes the name of the one a run read: only over that very file,
// unchanged since it was read (a compare-and-swap), so that what another program did
// to the listing meanwhile is never lost or doubled. Where the listing's file bears the
// backup's name as well (a hard link), the new file and the listing exchange their
// names in one step, and the file that came out is checked; should it have changed in
// the moment between, they exchange them back. Where the names cannot be exchanged, the
// new file is renamed over the listing, and the listing's file is given its name back
// from the backup's should it have changed. Where the file could not be given a second
// name, the listing is renamed to the backup and the new file to the listing, back to
// back, each checked as above.
#pragma once

#include <functional>
#include <string>

#include "naming/new_files.h"
#include "posix/file_state.h"
#include "posix/system_calls.h"

namespace kestrune {

// A listing that the run renamed away from its name (rename_file) and reads.
struct ReadListing {
  std::string path;         // the listing's name on the host
  std::string backup_path;  // the backup's name on the host
  bool linked = false;      // the backup's name is a second name of the listing's file
  // When it was opened for reading: the listing's name (a symbolic link not followed)
  // and the file read through it.
  FileState name;
  FileState file;
};

// Whether the listing's name still leads to the file read, and both are as they were.
bool still_as_read(const HostCalls& calls, const ReadListing& read);

class ListingSwap {
 public:
  ListingSwap(HostCalls calls, NewFiles& new_files) : calls_(calls), new_files_(new_files) {}

  // The complete, flushed new file `fd` takes the listing's name in place of the file
  // read, where that is unchanged: `intact` tells whatever else the host knows (the
  // read was not cut short, no other program opened it to write). Otherwise
  // PlatformStatus::changed(), the listing's name as it stands, and the new file
  // without a name; a refusal of the file system leaves the names as they were.
  PlatformStatus name_over(int fd, NewFile& file, const ReadListing& read,
                           const std::function<bool()>& intact);

 private:
  PlatformStatus exchange(int fd, NewFile& file, const ReadListing& read,
                          const std::function<bool()>& intact);
  PlatformStatus replace(int fd, NewFile& file, const ReadListing& read,
                         const std::function<bool()>& intact);
  PlatformStatus rename_late(int fd, NewFile& file, const ReadListing& read,
                             const std::function<bool()>& intact);
  bool read_file_untouched(const ReadListing& read) const;
  bool names_file(const std::string& path, const FileState& state) const;

  HostCalls calls_;
  NewFiles& new_files_;
};

}  // namespace kestrune
