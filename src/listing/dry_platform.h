// The platform of a check: a view laid over the real one, in the manner of LLVM's
// OverlayFileSystem, on which the run itself runs and changes nothing. Every deletion
// and rename answers what the real call would answer (the name's attributes, the
// user's permissions, a name in the way) and is then recorded in the view; a file is
// read where the view says it lies, from the real file; a new file's bytes stay in the
// view, and at its close the check is told them beside the file they take the place
// of; the folder of an area is held for reading, beside other checks. Nothing on the
// disk changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// What a check learns of the new files a run makes on a dry platform.
class DryWrites {
 public:
  virtual ~DryWrites() = default;
  /// The new file `name` took its name in the view, with `written` in it, in the place
  /// of the bytes `replaced` (the file renamed away from that name, or there; empty
  /// where the name was free).
  virtual void new_file_closed(std::string_view name, std::string_view replaced,
                               std::string_view written) = 0;
};

class DryPlatform final : public Platform {
 public:
  DryPlatform(Platform& real, DryWrites& writes) : real_(real), writes_(writes) {}

  // The DOS services, answered over the view.
  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformResult<DosDate> file_date(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
  void discard(FileHandle h) override;
  PlatformStatus hold_for_run(FileHandle h) override;
  PlatformStatus hold_for_reading(FileHandle h) override;
  PlatformStatus flush_changes() override { return {}; }
  PlatformStatus delete_file(std::string_view full_name) override;
  PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) override;
  PlatformResult<std::string> find_first(std::string_view pattern,
                                         DirectorySearch& search) override;
  PlatformResult<std::string> find_next(DirectorySearch& search) override;
  PermissionCheck permission_for(std::string_view full_name, FileUse use) override;
  PlatformResult<std::uint8_t> attributes(std::string_view full_name) override;
  char current_drive() override { return real_.current_drive(); }
  PlatformResult<std::string> current_directory(char drive) override {
    return real_.current_directory(drive);
  }
  // A check draws no screen and waits for no key.
  bool is_console(StandardStream) override { return false; }
  DosVersion version() override { return real_.version(); }
  DosDate today() override { return real_.today(); }

  // The host's answers, over the view.
  bool changed_since_opened(FileHandle h) override;
  PlatformStatus rename_back(std::string_view backup, std::string_view listing) override;
  PlatformResult<NameAlias> alias_of(std::string_view name, std::string_view other) override;
  // Held for reading, at once or not at all: a check waits for no run.
  PlatformStatus hold_folder(std::string_view full_name, FolderWait&) override {
    return real_.hold_folder_for_reading(full_name);
  }
  void let_folder_go() override { real_.let_folder_go(); }
  void look_afresh(std::string_view full_name) override { real_.look_afresh(full_name); }
  void wait_a_moment() override { real_.wait_a_moment(); }
  PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) override {
    return real_.case_twins(full_name);
  }
  bool owners_kept() override { return true; }
  SymbolicLink symbolic_link(std::string_view full_name) override;
  OwnerChange owner_change(std::string_view full_name) override;

  // What kept the user from the first call the real platform's permissions refused
  // since the last time this was asked; PermissionRefusal::None where none was.
  PermissionRefusal take_refusal() { return std::exchange(refusal_, PermissionRefusal::None); }

 private:
  // What a name bears in the view: nothing (deleted or renamed away), a file of the
  // real platform under its real name, or a file the run made here.
  struct Bearer {
    enum class Kind : std::uint8_t { Nothing, Real, Made };
    Kind kind = Kind::Real;
    std::string real_name;                    // Real
    std::shared_ptr<const std::string> made;  // Made: its bytes
  };
  struct OpenDry {
    FileHandle real = kNoHandle;              // a real file open for reading
    std::shared_ptr<const std::string> made;  // a made file open for reading
    std::size_t position = 0;
    bool writing = false;  // a new file, its bytes in `bytes`
    std::string name;      // writing: the name it takes at its close
    Bearer replaced;       // writing: what it takes the place of
    std::string bytes;
  };

  static std::string key_of(std::string_view full_name);
  Bearer bearer_of(std::string_view full_name) const;
  // The real platform's attributes of what the name bears, as a lookup of the name
  // would answer: FileNotFound where nothing bears it.
  PlatformResult<std::uint8_t> attributes_of(const Bearer& bearer);
  // Where the real platform's permissions refuse the use: the status of the real call,
  // the refusal noted for the check.
  std::optional<PlatformStatus> refused(std::string_view full_name, FileUse use);
  PlatformResult<FileHandle> open_new(std::string_view full_name, const Bearer& there);
  FileHandle add(OpenDry open);
  std::string bytes_of(const Bearer& bearer, PlatformStatus& status);

  Platform& real_;
  DryWrites& writes_;
  std::map<std::string, Bearer> view_;          // the names the run changed, by key
  std::map<std::string, Bearer> renamed_away_;  // what each name was renamed away from bore
  std::map<FileHandle, OpenDry> open_;
  FileHandle next_handle_ = 1;
  PermissionRefusal refusal_ = PermissionRefusal::None;
};

}  // namespace kestrune
