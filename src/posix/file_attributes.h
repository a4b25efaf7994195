// What a new listing keeps of the one it replaces: the owner, the group, the
// permission bits (never the read-only one) and the access ACL, so that the board's
// other programs (an upload processor running as its own user) can go on writing to it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "posix/system_calls.h"

namespace kestrune {

struct FileAttributes {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // the permission bits, setuid, setgid and sticky bits included
  std::string acl;  // the access ACL as the file system keeps it; empty: none
};

// Whether the file's owner may write it: not read-only, as DOS sees a file (checked
// here, so that the rule holds also for root, whom the host would let write).
inline bool owner_may_write(const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0;
}

// The attributes of the open file.
std::optional<FileAttributes> attributes_of(const HostCalls& calls, int fd);

// Gives the open new file the attributes, as far as the run may: only root or the
// owner may give a file an owner and group; a file system without ACLs keeps none.
// The owner-write bit is always given: a new file is never read-only.
// False where the owner or the group could not be given.
bool give_attributes(const HostCalls& calls, int fd, const FileAttributes& attributes);

}  // namespace kestrune
