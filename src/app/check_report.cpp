#include "app/check_report.h"

#include <algorithm>

#include "app/command_line.h"
#include "app/wording.h"
#include "errors/message_table.h"
#include "listing/board_files.h"

namespace kestrune {

namespace {

std::string order_words(const ListingCounts& counts) {
  std::string words;
  if (counts.moved_entries != 0)
    words = "reorder " + counted(counts.moved_entries, "entry", "entries");
  if (counts.headers_moved != 0) {
    if (!words.empty()) words += " and ";
    words += "move " + counted(counts.headers_moved, "header line", "header lines") + " to the top";
  }
  return words;
}

// "a run would end with Path not found (1F6B:00C0): no such folder; ..."
std::string would_fail(const RunError& failure, const AreaNames* area, OperatorView& view) {
  std::string line = view.diagnostic(failure, area, false);
  constexpr std::string_view kErrorPrefix = "kestrune: error: ";
  if (line.starts_with(kErrorPrefix)) line.erase(0, kErrorPrefix.size());
  return "a run would end with " + line;
}

}  // namespace

std::string area_check_line(const AreaCheck& area, OperatorView& view) {
  const ListingCounts& counts = area.counts;
  std::string line = shown_prefix(area.names.prefix) + ": ";
  switch (area.state) {
    case AreaCheck::State::Sorted:
      return line + "sorted (" + counted(counts.entries, "entry", "entries") + ")";
    case AreaCheck::State::Reorder:
      return line + "would " + order_words(counts) + " (" +
             counted(counts.entries, "entry", "entries") + " in all)";
    case AreaCheck::State::Rewrite:
      return line +
             "in order, but a run would rewrite it: lines that do not end in CR LF, NUL "
             "bytes or text after a Ctrl-Z";
    case AreaCheck::State::LoneLf:
      return line +
             "LF-only line ends: its lines run together and are not sorted; convert it "
             "to CR LF (e.g. unix2dos) or run kestrune " +
             std::string(kLfEndsLinesOption);
    case AreaCheck::State::BackupOnly:
      return line + "backup only: a run writes files.bbs anew from files.bak" +
             (counts.reordered() ? " and would " + order_words(counts) : std::string());
    case AreaCheck::State::NoListing:
      return line + "no listing (neither files.bbs nor files.bak): " +
             would_fail(area.failure, &area.names, view);
    case AreaCheck::State::MissingFolder: {
      std::string folder = view.on_host(area.names.listing_path).host_path;
      folder = folder.substr(0, folder.rfind('/'));
      const std::string where = folder.empty() ? "" : " (host " + folder + ")";
      return line + "missing folder" + where + ": a run would end with " +
             std::string(message_for(area.failure.code));
    }
    case AreaCheck::State::Fails:
      return line + would_fail(area.failure, &area.names, view);
  }
  return line;
}

std::string board_check_line(const BoardCheck& board, OperatorView& view) {
  const std::string name(kControlFilePath);
  switch (board.state) {
    case BoardCheck::State::Read:
      return {};
    case BoardCheck::State::Busy:
      return name + ": a kestrune run is sorting the board now; check again when it has ended";
    case BoardCheck::State::Fails:
      return name + ": " + would_fail(board.failure, nullptr, view);
  }
  return {};
}

int area_exit_code(const AreaCheck& area) {
  switch (area.state) {
    case AreaCheck::State::Sorted:
      return kExitCheckSorted;
    case AreaCheck::State::Reorder:
    case AreaCheck::State::Rewrite:
    case AreaCheck::State::LoneLf:
    case AreaCheck::State::BackupOnly:
      return kExitCheckWork;
    case AreaCheck::State::NoListing:
    case AreaCheck::State::MissingFolder:
    case AreaCheck::State::Fails:
      return kExitTrouble;
  }
  return kExitTrouble;
}

int check_and_report(Runtime& rt, OperatorView& view, bool quiet, OutputStream& out) {
  int code = kExitCheckSorted;
  const BoardCheck board = check_board(rt, &view, [&](const AreaCheck& area) {
    code = std::max(code, area_exit_code(area));
    if (!(quiet && needs_no_run(area))) out.write(area_check_line(area, view) + "\n");
  });
  if (board.state != BoardCheck::State::Read) {
    code = kExitTrouble;
    out.write(board_check_line(board, view) + "\n");
  }
  return code;
}

}  // namespace kestrune
