/*
 * Builds the texts that warn about a control file, each opening with the program's name and the
 * file's path. One function judges the raw bytes, the other a single item; neither keeps state,
 * and an empty vector means there is nothing to warn of. One input can earn several warnings, in a
 * fixed order.
 */
#include "app/control_file_warnings.h"

#include "listing/area_guards.h"

#include "listing/board_files.h"
#include "runtime/run_settings.h"

namespace kestrune {

namespace {

std::string about_control_file(std::string_view what) {
  return "kestrune: warning: " + std::string(kControlFilePath) + " " + std::string(what);
}

bool has_lone_lf(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') return false;  // the text ends at a Ctrl-Z
    // An LF as the very first byte has nothing before it, so it counts as lone; the test of i also
    // keeps bytes[i - 1] inside the view.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> control_file_byte_warnings(std::string_view bytes, bool lf_ends_lines) {
  std::vector<std::string> warnings;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    warnings.push_back(about_control_file(
        "begins with a byte-order mark (EF BB BF), which becomes part of its first area "
        "prefix; save it without one (in vi: :set nobomb)"));
  }
  if (!lf_ends_lines && has_lone_lf(bytes)) {
    warnings.push_back(about_control_file(
        "has lines ending in LF without CR, which run together into one area prefix; " +
        lone_lf_remedy()));
  }
  return warnings;
}

std::vector<std::string> item_warnings(const std::string& item, std::size_t number,
                                       bool looks_like_host_path, const std::string& board_name) {
  std::vector<std::string> warnings;
  const std::string which = "item " + std::to_string(number);
  if (item.empty()) {
    warnings.push_back(about_control_file(
        "has an empty " + which +
        " (a blank line or a comma too many), which names files.bbs in the current "
        "folder of the current drive; remove it"));
    // Nothing further can be said of an empty item, and back() below needs at least one character.
    return warnings;
  }
  if (looks_like_host_path) {
    warnings.push_back(about_control_file(
        which + " '" + item + "' looks like a host path; area prefixes are the board's names" +
        (board_name.empty() ? ", such as c:\\bbs\\utils\\, on the drives mapped with -C, --drive "
                              "or KESTRUNE_DRIVE_<L>"
                            : ": write it as " + board_name)));
  }
  if (item.back() != '\\' && item.back() != '/') {
    warnings.push_back(
        about_control_file(which + " '" + item + "' does not end in \\, so its files are " + item +
                           "files.bbs and " + item + "files.bak; write it as " + item + "\\"));
  }
  return warnings;
}

}  // namespace kestrune
