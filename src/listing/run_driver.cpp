#include "listing/run_driver.h"

#include <string>

#include "listing/entry_order.h"
#include "listing/entry_table.h"
#include "listing/listing_reader.h"
#include "textio/end_of_run.h"
#include "textio/file_ops.h"
#include "textio/runtime.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace kestrune {

namespace {

constexpr int kControlChannel = 1;
constexpr int kBackupChannel = 2;
constexpr int kListingChannel = 3;
constexpr int kDefaultRecordLength = -1;
constexpr int kInputMode = 1;
constexpr int kOutputMode = 2;

// The program's handler: a missing file is passed over, anything else ends the run.
void pass_over_missing_files(ErrorTrap& trap) {
  if (trap.current_error() == err::kFileNotFound) trap.resume_next();
  trap.clear_error_trap();
}

std::string joined(const std::string& prefix, std::string_view name) {
  if (prefix.size() + name.size() > kMaxStringLength) raise_run_error(err::kIllegalFunctionCall);
  return prefix + std::string(name);
}

class RunDriver {
 public:
  explicit RunDriver(Runtime& rt) : rt_(rt) {}

  void run() {
    step(Site::InstallTrap, [&] { rt_.trap.set_error_trap(pass_over_missing_files); });
    step(Site::ClearScreen, [&] { rt_.console.clear_screen(); });
    step(Site::BannerMove1, [&] { show_banner(); });
    step(Site::OpenControlFile, [&] {
      open_channel(rt_, kControlFilePath, kControlChannel, kDefaultRecordLength, kInputMode);
    });
    while (!control_file_at_end())
      sort_one_area();
    step(Site::CloseControlFile, [&] { close_channels(rt_, {kControlChannel}); });
    step(Site::CompletionMove, [&] {
      show_at(Site::CompletionMove, 15, 18, Site::CompletionWrite, "completed", false);
      rt_.now(Site::CompletionSpaces);
      const std::string trail = spaces(20);
      rt_.now(Site::CompletionSpacesWrite);
      write_text(rt_, trail, true);
    });
    end_run(rt_);
  }

 private:
  template <class Step>
  void step(Site first_site, Step&& body) {
    rt_.now(first_site);
    perform_step(rt_.trap, rt_.site, body);
  }

  void show_at(Site move_site, int row, int column, Site text_site, std::string_view text,
               bool line_end) {
    rt_.now(move_site);
    rt_.console.move_cursor(row, column);
    rt_.now(text_site);
    write_text(rt_, text, line_end);
  }

  void show_banner() {
    show_at(Site::BannerMove1, 10, 10, Site::BannerTitle, kTitleLine, true);
    show_at(Site::BannerMove2, 11, 10, Site::BannerAuthor, kAuthorLine, true);
    show_at(Site::BannerMove3, 12, 10, Site::BannerSysop, kSysopLine, true);
    show_at(Site::BannerMove4, 13, 16, Site::BannerBoard, kBoardLine, true);
  }

  bool control_file_at_end() {
    bool at_end = true;
    step(Site::ControlEndOfFile, [&] { at_end = end_of_file(rt_, kControlChannel) != 0; });
    return at_end;
  }

  void sort_one_area() {
    step(Site::ReadAreaPrefix, [&] { read_item(rt_, kControlChannel, prefix_); });
    step(Site::FormBackupPath, [&] {
      backup_path_ = joined(prefix_, kBackupName);
      rt_.now(Site::FormListingPath);
      listing_path_ = joined(prefix_, kListingName);
    });
    step(Site::DeleteBackup, [&] {
      // Without a listing the backup is the only copy of it: it is kept, passed over
      // as a missing file is, and the new listing is written from it.
      if (!any_file_matches(rt_, listing_path_)) raise_run_error(err::kFileNotFound);
      delete_matching(rt_, backup_path_);
    });
    step(Site::RenameListing, [&] { rename_file(rt_, listing_path_, backup_path_); });
    step(Site::OpenBackup, [&] {
      open_channel(rt_, backup_path_, kBackupChannel, kDefaultRecordLength, kInputMode);
    });
    step(Site::OpenListing, [&] {
      open_channel(rt_, listing_path_, kListingChannel, kDefaultRecordLength, kOutputMode);
    });
    step(Site::ProgressMove, [&] {
      show_at(Site::ProgressMove, 15, 10, Site::ProgressSorting, "Sorting ", false);
      rt_.now(Site::ProgressPath);
      write_text(rt_, listing_path_, false);
      rt_.now(Site::ProgressSpaces);
      const std::string trail = spaces(10);
      rt_.now(Site::ProgressSpacesWrite);
      write_text(rt_, trail, true);
    });
    step(Site::ReaderEndOfFile,
         [&] { read_listing(rt_, kBackupChannel, kListingChannel, entries_); });
    step(Site::WriterOrder, [&] { order_and_write(rt_, entries_, kListingChannel); });
    step(Site::CloseAreaChannels, [&] { close_channels(rt_, {kBackupChannel, kListingChannel}); });
  }

  Runtime& rt_;
  EntryTable entries_;
  std::string prefix_;
  std::string backup_path_;
  std::string listing_path_;
};

}  // namespace

int run(Runtime& rt) {
  try {
    RunDriver(rt).run();
  } catch (const ReportAndEnd& ending) {
    end_after_report(rt, ending.error);
  }
  return 0;
}

}  // namespace kestrune
