// A platform that wraps another and makes chosen calls fail, for tests of every
// failure the host cannot produce on demand.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// The platform calls a failure can be planned for.
enum class PlatformCall : std::uint8_t {
  OpenFile,
  CreateFile,
  Read,
  ViewRest,
  Write,
  SeekToEnd,
  Close,
  Discard,
  HoldForRun,
  HoldForReading,
  FlushChanges,
  DeleteFile,
  RenameFile,
  RenameBack,
  AliasOf,
  HoldFolder,
  HoldFolderForReading,
  CaseTwins,
  FindFirst,
  FindNext,
  CurrentDirectory,
  Attributes,
  FileDate,
  kCount,
};

struct PlannedFailure {
  PlatformCall call;
  int nth;                                 // which call of that kind fails, counted from 1
  PlatformStatus status;                   // the failure it reports
  std::optional<std::size_t> short_write;  // Write only: write this many bytes, report success
};

class FaultyPlatform : public Platform {
 public:
  explicit FaultyPlatform(Platform& inner) : inner_(inner) {}

  void add(PlannedFailure failure) { failures_.push_back(failure); }
  int calls(PlatformCall c) const { return counts_[static_cast<std::size_t>(c)]; }
  // The size of every write that reached the wrapped platform, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  void set_version(DosVersion v) { version_ = v; }
  // Answers permission_for in place of the wrapped platform, where set.
  std::function<PermissionCheck(std::string_view full_name, FileUse use)> permissions;
  // The largest piece it says it takes at once: 512, as a disk of the time, unless set.
  void set_largest_write(std::size_t bytes) { largest_write_ = bytes; }
  // The files whose writing the caller said it gathers slowly, in order.
  const std::vector<FileHandle>& slow_gathering() const { return slow_gathering_; }

  PlatformResult<FileHandle> open_file(std::string_view full_name, OpenAccess access) override;
  PlatformResult<FileHandle> create_file(std::string_view full_name) override;
  PlatformResult<std::size_t> read(FileHandle h, std::span<std::uint8_t> into) override;
  PlatformResult<std::span<const std::uint8_t>> view_rest(FileHandle h) override;
  PlatformResult<std::size_t> write(FileHandle h, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> seek_to_end(FileHandle h) override;
  PlatformResult<DosDate> file_date(FileHandle h) override;
  PlatformStatus close(FileHandle h) override;
  void discard(FileHandle h) override;
  PlatformStatus hold_for_run(FileHandle h) override;
  PlatformStatus hold_for_reading(FileHandle h) override;
  PlatformStatus flush_changes() override;
  PlatformStatus delete_file(std::string_view full_name) override;
  PlatformStatus rename_file(std::string_view old_name, std::string_view new_name) override;
  PlatformStatus rename_back(std::string_view backup, std::string_view listing) override;
  PlatformResult<NameAlias> alias_of(std::string_view name, std::string_view other) override;
  PlatformStatus hold_folder(std::string_view full_name, FolderWait& wait) override;
  PlatformStatus hold_folder_for_reading(std::string_view full_name) override;
  void let_folder_go() override { inner_.let_folder_go(); }
  void look_afresh(std::string_view full_name) override { inner_.look_afresh(full_name); }
  void wait_a_moment() override { inner_.wait_a_moment(); }
  void remove_leftovers(std::string_view full_name) override { inner_.remove_leftovers(full_name); }
  bool changed_since_opened(FileHandle h) override { return inner_.changed_since_opened(h); }
  PlatformResult<std::vector<std::string>> case_twins(std::string_view full_name) override;
  bool owners_kept() override { return inner_.owners_kept(); }
  SymbolicLink symbolic_link(std::string_view full_name) override {
    return inner_.symbolic_link(full_name);
  }
  OwnerChange owner_change(std::string_view full_name) override {
    return inner_.owner_change(full_name);
  }
  void expect_slow_gathering(FileHandle h) override {
    slow_gathering_.push_back(h);
    inner_.expect_slow_gathering(h);
  }
  PlatformResult<std::string> find_first(std::string_view pattern,
                                         DirectorySearch& search) override;
  PlatformResult<std::string> find_next(DirectorySearch& search) override;
  PermissionCheck permission_for(std::string_view full_name, FileUse use) override {
    return permissions ? permissions(full_name, use) : inner_.permission_for(full_name, use);
  }
  PlatformResult<std::uint8_t> attributes(std::string_view full_name) override;
  char current_drive() override { return inner_.current_drive(); }
  PlatformResult<std::string> current_directory(char drive) override;
  bool is_console(StandardStream stream) override { return inner_.is_console(stream); }
  DosVersion version() override { return version_ ? *version_ : inner_.version(); }
  DosDate today() override { return inner_.today(); }
  std::size_t largest_write(FileHandle) override { return largest_write_; }

 private:
  // Counts the call and returns the failure planned for it, if any.
  const PlannedFailure* planned(PlatformCall c);

  Platform& inner_;
  std::vector<PlannedFailure> failures_;
  std::array<int, static_cast<std::size_t>(PlatformCall::kCount)> counts_{};
  std::vector<std::size_t> write_sizes_;
  std::vector<FileHandle> slow_gathering_;
  std::optional<DosVersion> version_;
  std::size_t largest_write_ = 512;
};

}  // namespace kestrune
