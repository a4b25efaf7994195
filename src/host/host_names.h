// Where the board's names lie on the host. A FullPath is resolved component by
// component, without regard to case, against folder listings that are read once per
// run and kept current with the run's own deletions, renames and new files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

enum class EntryType : std::uint8_t {
  Directory,
  RegularFile,
  Other,       // a FIFO, a device, a socket: never opened as a file
  Unreadable,  // could not be looked at: a look-up that meets it fails
};

struct FolderEntry {
  std::string name;   // the host name
  std::string upper;  // the name with a to z upper-cased, as a FullPath spells it
  EntryType type;     // of what the name leads to: a symbolic link is followed
  bool symlink;
  PlatformStatus unreadable = {};  // Unreadable: why
};

// What one FullPath names on the host.
struct HostName {
  std::string folder;     // host path of the folder that holds the last component
  std::string component;  // the last component as the FullPath spells it
  std::string existing;   // the entry it names (of twins, the first in byte order), or empty
  EntryType type = EntryType::Other;  // of `existing`
  bool symlink = false;               // `existing` is a symbolic link
  std::string key;  // the FullPath with '\' separators, for the names seen in the run

  std::string path() const { return folder + "/" + existing; }
};

class HostNames {
 public:
  HostNames(HostCalls calls, std::map<char, std::string> drives)
      : calls_(calls), drives_(std::move(drives)) {}

  // PathNotFound when the drive, or a folder on the way, does not exist; the failure
  // kind of the refusal when a folder on the way cannot be read.
  PlatformResult<HostName> resolve(std::string_view full_name);
  // For the operator's messages: the host path of a FullPath, as far as it exists
  // as the host spells it, the rest in lower case; empty for a drive that does not
  // exist.
  std::string host_path(std::string_view full_name);

  // The entries of a folder in the order the search delivers them: by upper-cased
  // name, then by host name.
  PlatformResult<const std::vector<FolderEntry>*> entries(const std::string& folder);
  // The host names of the folder's entries that the component means, without regard
  // to case, in the order of the search.
  std::vector<std::string> all_named(const std::string& folder, std::string_view component);
  // The entry of exactly this host name, or null.
  const FolderEntry* exact(const std::string& folder, std::string_view name);

  // The key of a FullPath: its text with '\\' separators.
  static std::string key_of(std::string_view full_name);

  // The host name this run last used at a FullPath (opened, created, deleted or
  // renamed from or to), or null.
  const std::string* seen(const std::string& key) const;
  void note_seen(const std::string& key, const std::string& name) { seen_[key] = name; }

  // Removes the hidden temporary files of runs that ended without finishing them, as
  // the folder's last reading found them: those that no running run holds.
  void remove_leftovers(const std::string& folder);

  // The run's own changes, so that the listings read stay true.
  void note_added(const std::string& folder, const FolderEntry& entry);
  void note_removed(const std::string& folder, std::string_view name);
  // The folder is read afresh when next needed: another run may have changed it.
  void forget(const std::string& folder) { folders_.erase(folder); }

 private:
  PlatformStatus read_folder(const std::string& folder, std::vector<FolderEntry>& into);
  PlatformStatus read_folder_once(const std::string& folder, std::vector<FolderEntry>& into);
  bool look_at(const std::string& path, FolderEntry& e);
  void remove_stale_temporary(const std::string& path);

  HostCalls calls_;
  std::map<char, std::string> drives_;
  std::map<std::string, std::vector<FolderEntry>> folders_;
  std::map<std::string, std::string> seen_;
  // The temporary files each folder held when it was read, which no look-up finds.
  std::map<std::string, std::vector<std::string>> leftovers_;
};

// The component with the letter case of the model name, position by position.
std::string styled_like(std::string_view component, std::string_view model);

}  // namespace kestrune
