// Whether the user the process runs as may do what a run does to a file: asked of the
// host's permissions and mount flags (faccessat with AT_EACCESS), changing nothing.
#include <unistd.h>

#include <cerrno>

#include "host/host_platform.h"
#include "posix/errno_table.h"

namespace kestrune {

PermissionCheck HostPlatform::permission_for(std::string_view full_name, FileUse use) {
  if (const PlatformStatus settled = settle_renames(full_name); !settled.ok()) {
    return {PermissionRefusal::None, settled};
  }
  const auto resolved = names_.resolve(full_name);
  if (!resolved.ok()) return {};  // the run's own step meets what is wrong with the name
  const HostName& where = resolved.value;
  if (use == FileUse::Read) {
    if (where.existing.empty() || calls_.access_as_user(where.path().c_str(), R_OK) == 0) {
      return {};
    }
    return {PermissionRefusal::FileNotReadable, errno_status()};
  }
  // Deleting, renaming and making a name change the folder: it must let this user
  // write and search it, on a file system mounted for writing.
  if (calls_.access_as_user(where.folder.c_str(), W_OK | X_OK) == 0) return {};
  const int refused = errno;
  if (refused != EACCES && refused != EPERM && refused != EROFS) return {};
  return {
      refused == EROFS ? PermissionRefusal::ReadOnlyMount : PermissionRefusal::FolderNotWritable,
      use == FileUse::Rename ? rename_status_from_errno(refused) : status_from_errno(refused)};
}

}  // namespace kestrune
