/*
 * Matches the operands against the control file's own items. The items are read in first, then
 * each operand is compared with every item, by spelling or by the listing path both lead to, and
 * marks those it fits. Marked items come out in the control file's order, so the order of the
 * operands does not matter and naming an area twice gives it once. An operand that fits nothing
 * ends the search with a problem text and no items.
 */
#include "app/area_operands.h"

#include <algorithm>
#include <optional>

#include "errors/run_error.h"
#include "files/channel_table.h"
#include "files/full_path.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "listing/board_files.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  // The sizes must agree first: std::equal reads b for as long as a lasts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_upper(x) == to_upper(y);
         });
}

// The listing an area prefix names, as one FullPath text with '\' separators; none
// where the name rule refuses it.
std::optional<std::string> listing_of(Platform& platform, const std::string& prefix) {
  try {
    std::string text = make_full_path(platform, area_file(prefix, kListingName)).text;
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// The control file's items, read as the run reads them; none where it cannot be read.
std::optional<std::vector<std::string>> control_file_items(Platform& platform, bool lf_ends_lines) {
  ChannelTable channels(platform);
  channels.set_lf_ends_lines(lf_ends_lines);
  std::vector<std::string> items;
  try {
    open_for_input(channels, kControlFilePath, kControlChannel);
    std::string item;
    while (!end_of_file(channels, kControlChannel)) {
      read_item(channels, kControlChannel, item);
      items.push_back(item);
    }
    close_channel(channels, kControlChannel);
  } catch (const RunError&) {
    // A failure after the first item keeps what was read so far. A file that reads without error
    // but holds no items gives an empty list, not none.
    if (items.empty()) return std::nullopt;
  }
  return items;
}

}  // namespace

NamedAreas areas_named(Platform& platform, HostView& host, bool lf_ends_lines,
                       const std::vector<std::string>& operands) {
  NamedAreas named;
  const auto items = control_file_items(platform, lf_ends_lines);
  if (!items) {
    named.problem =
        "the areas named cannot be looked up: " + std::string(kControlFilePath) + " cannot be read";
    return named;
  }
  std::vector<bool> chosen(items->size());
  for (const std::string& operand : operands) {
    // A host folder stands for the area whose listing lies in it.
    const std::optional<std::string> board_name = host.board_name_of_folder(operand);
    const std::optional<std::string> folder_listing =
        board_name && !board_name->empty() ? listing_of(platform, *board_name) : std::nullopt;
    bool found = false;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const std::string& item = (*items)[i];
      // folder_listing is tested first because two empty optionals compare equal: without it, an
      // operand that is no folder would match every item the name rule refuses.
      const bool named_here = same_letters(item, operand) ||
                              (folder_listing && listing_of(platform, item) == folder_listing);
      if (!named_here) continue;
      // The loop goes on after a match, so an item the control file repeats is marked at each
      // place.
      chosen[i] = true;
      found = true;
    }
    if (!found) {
      named.problem = "'" + operand + "' names no area of " + std::string(kControlFilePath) +
                      ": give an area prefix as the control file holds it, or the folder of one";
      return named;
    }
  }
  for (std::size_t i = 0; i < items->size(); ++i)
    if (chosen[i]) named.items.push_back((*items)[i]);
  return named;
}

}  // namespace kestrune
