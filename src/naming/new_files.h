// The making and naming of new files. A new file is made where no directory search
// can see it: without a name (O_TMPFILE) where the file system can hold one, else
// under a hidden temporary name that is no valid 8.3 name, held by this run. It takes
// its name, complete and on the disk, in one step: until then the name keeps what it
// had, and a run cut off at any moment leaves nothing that a search can see. A
// rename never replaces a name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

// A file being written, and the name it is to take.
struct NewFile {
  std::string folder;
  std::string name;       // the host name it takes
  std::string key;        // the FullPath it was opened under
  bool replaces = false;  // the name exists: the new file takes its place
  // The name bears the file the run renamed away from it and reads: the new file
  // takes the name only over that file, unchanged (naming/listing_swap.h).
  bool replaces_read = false;
  int guard = -1;         // the file it replaces, locked until then
  std::string temporary;  // the path of its temporary name, if it has one
};

class NewFiles {
 public:
  explicit NewFiles(HostCalls calls);
  NewFiles(NewFiles&& other) noexcept;
  NewFiles& operator=(NewFiles&&) = delete;
  ~NewFiles();

  // A new empty file for the folder, open for writing (and reading, so that what another
  // program appends to it once it bears a name can be read back); its temporary name, if it has
  // one, goes into `temporary`.
  PlatformResult<int> make_in(const std::string& folder, std::string& temporary);
  // The complete, flushed file takes its name: linked in where the name is free, or
  // renamed from its temporary name, never over a file another program made there
  // meanwhile (the name stays taken); over the file it replaces, by one rename.
  PlatformStatus give_name(int fd, NewFile& file);
  // Gives the open file a hidden temporary name held by this run, unless it has one.
  PlatformStatus hide_under_temporary(int fd, NewFile& file);
  // Gives up what the file holds besides its descriptor `fd`: its temporary name,
  // where that still names the file, and the guard of the file it was to replace.
  void release(int fd, NewFile& file);
  // Renames without replacing; where the file system cannot, links and then unlinks.
  PlatformStatus move_noreplace(const std::string& from, const std::string& to);

 private:
  int rename_without_replacing(const std::string& from, const std::string& to);
  PlatformStatus rename_over(int fd, NewFile& file, const std::string& target);
  int unnamed_file_in(const std::string& folder);
  std::string temporary_path(const std::string& folder);
  void drop_spares();

  HostCalls calls_;
  bool unnamed_files_ = true;  // new files are made without a name (O_TMPFILE)
  unsigned temporaries_made_ = 0;
  // Unnamed files made ahead in one go, for new files in any folder that gives them
  // the same: after a flush, the making of a file waits for the disk, so a batch pays
  // that wait once.
  struct Spares {
    FolderInheritance inheritance;
    std::vector<int> files;
    std::size_t batch = 0;  // how many the last batch made
  };
  Spares spares_;
};

// Whether the host name has the form of the temporary names that new files bear
// before they take their own: .kestrune-<process>-<number>.tmp, hidden and never a
// valid 8.3 name. A run holds a lock on each of its own.
bool is_temporary_name(std::string_view name);

}  // namespace kestrune
