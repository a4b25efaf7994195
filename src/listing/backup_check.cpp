#include "listing/backup_check.h"

#include <set>
#include <string>

#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"

namespace kestrune {

namespace {

// How many of the backup's first lines are looked for: a listing made from the
// backup holds them all, an upload processor's new file almost surely none.
constexpr std::size_t kLinesLookedFor = 16;

std::set<std::string> first_lines(ChannelTable& channels, int channel) {
  std::set<std::string> lines;
  std::string line;
  while (lines.size() < kLinesLookedFor && end_of_file(channels, channel) == 0) {
    read_line(channels, channel, line);
    lines.insert(line);
  }
  return lines;
}

bool holds_any(ChannelTable& channels, int channel, const std::set<std::string>& lines) {
  std::string line;
  while (end_of_file(channels, channel) == 0) {
    read_line(channels, channel, line);
    if (lines.count(line) != 0) return true;
  }
  return false;
}

}  // namespace

bool listing_lacks_the_backup(ChannelTable& channels, std::string_view backup_name,
                              std::string_view listing_name, int free_channel) {
  try {
    open_for_input(channels, backup_name, free_channel);
    const std::set<std::string> lines = first_lines(channels, free_channel);
    close_channels(channels, {free_channel});
    if (lines.empty()) return false;
    open_for_input(channels, listing_name, free_channel);
    const bool lacks = !holds_any(channels, free_channel, lines);
    close_channels(channels, {free_channel});
    return lacks;
  } catch (const RunError& failure) {
    close_channels(channels, {free_channel});
    // A file that is not there or may not be read tells nothing: the run goes on as it
    // always did. A fault of the drive or a file held by another program is reported.
    if (failure.code == err::kFileNotFound || failure.code == err::kPathFileAccessError) {
      return false;
    }
    throw;
  }
}

}  // namespace kestrune
