// What the operator's messages tell of the host under the board: where a board name
// lies there and how the drives are mapped. Nothing here changes anything or takes
// part in a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// What may be wrong with how a drive is mapped, in the operator's words.
struct DriveNote {
  std::string text;    // naming the setting to change; empty when there is nothing to say
  bool fault = false;  // the mapping itself is wrong: not mapped, empty, not a folder
};

class HostView {
 public:
  virtual ~HostView() = default;

  /// The host path of a FullPath: as far as it exists, as the host spells it; the
  /// rest as a new name there would be spelt. Empty for a drive that does not exist.
  virtual std::string host_path(std::string_view full_name) = 0;
  /// What may be wrong with how the drive is mapped: not mapped, its variable set but
  /// empty, or not a folder (each a fault), or, no fault, drive C the working
  /// directory for want of a setting. Nothing for a folder the operator named.
  virtual DriveNote drive_note(char letter) = 0;
  /// The board's name ("c:\bbs\utils\") of a host folder on a mapped drive; an empty
  /// name for a folder that no drive holds; nothing when the path is no folder.
  virtual std::optional<std::string> board_name_of_folder(std::string_view host_path) = 0;
  /// Who may write to the folder of a FullPath (or, `search`, search it), for a refusal
  /// of that folder: the running user, the folder's owner and mode. Empty where nothing
  /// can be told.
  virtual std::string folder_access(std::string_view /*full_name*/, bool /*search*/ = false) {
    return {};
  }
};

}  // namespace kestrune
