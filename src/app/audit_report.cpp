/*
 * Words the findings of a folder audit and runs that audit over the whole board. check_board hands
 * each area to a callback, which reports an unreadable area, an LF-only listing or a folder that
 * cannot be searched in one line and leaves it there; other areas go through audit_folder and get
 * a line for each finding, then a summary. Counts and the exit code are shared across the areas
 * and feed the board's last line and the return value. Nothing is changed here: what the upkeep
 * options would do is only put into words.
 */
#include "app/audit_report.h"

#include <algorithm>

#include "app/check_report.h"
#include "app/command_line.h"
#include "app/wording.h"
#include "errors/message_table.h"
#include "listing/board_files.h"
#include "runtime/runtime.h"

namespace kestrune {

namespace {

// What --add-unlisted or --prune, where the run is asked for them, does about a
// finding, in words added to its line, and whether that settles it.
struct Settling {
  std::string words;
  bool settles = false;
};

Settling settling(const AuditFinding& finding, const FolderAudit& audit,
                  const RunSettings& settings) {
  // A name listed again counts as gone only when its file is missing too; a repeat whose file is
  // there is not settled by --prune.
  const bool file_gone = finding.kind == AuditFinding::Kind::NoSuchFile ||
                         (finding.kind == AuditFinding::Kind::ListedAgain && !finding.file_there);
  if (finding.kind == AuditFinding::Kind::NotListed && settings.add_unlisted)
    return {"; --add-unlisted adds an entry for it", true};
  if (file_gone && settings.prune) {
    // With no file in the folder, --prune keeps the entries, so the finding gets words but stays
    // unsettled.
    if (audit.files == 0) return {"; --prune keeps it: the folder holds no file at all", false};
    return {"; --prune leaves it out", true};
  }
  return {};
}

// "--add-unlisted and --prune", as many as were given.
std::string upkeep_options(const RunSettings& settings) {
  // With neither option set this would also answer "--prune", so the caller asks
  // keeps_up_listings() first.
  if (settings.add_unlisted && settings.prune) return "--add-unlisted and --prune";
  return settings.add_unlisted ? "--add-unlisted" : "--prune";
}

}  // namespace

std::string audit_finding_line(const AreaCheck& area, const AuditFinding& finding) {
  const std::string prefix = shown_prefix(area.names.prefix);
  // Only findings about an entry have a line in the listing to point at; a file without an entry
  // is reported under the area's prefix instead.
  const std::string at = area.read_path + ":" + std::to_string(finding.line) + ": ";
  switch (finding.kind) {
    case AuditFinding::Kind::NoSuchFile:
      return at + finding.name + " is listed, but no such file is in " + prefix;
    case AuditFinding::Kind::NotListed:
      return prefix + ": " + finding.name + " is in the folder, but no entry names it";
    case AuditFinding::Kind::ListedAgain:
      return at + finding.name + " is listed again (first on line " +
             std::to_string(finding.first_line) + ")";
  }
  return at;
}

namespace {

// How many findings of each kind.
struct FindingCounts {
  std::size_t missing = 0;
  std::size_t unlisted = 0;
  std::size_t again = 0;

  void add(const FolderAudit& audit) {
    for (const AuditFinding& finding : audit.findings) {
      switch (finding.kind) {
        case AuditFinding::Kind::NoSuchFile:
          ++missing;
          break;
        case AuditFinding::Kind::NotListed:
          ++unlisted;
          break;
        case AuditFinding::Kind::ListedAgain:
          ++again;
          break;
      }
    }
  }
  // "2 entries without their file, 1 file without an entry"; empty where none.
  std::string words() const {
    std::string text;
    // Kinds with a count of zero are skipped and the comma goes in only after earlier text: 2
    // missing, 0 unlisted and 1 again give "2 entries without their file, 1 name listed twice".
    const auto add_words = [&](std::size_t n, std::string_view one, std::string_view many) {
      if (n == 0) return;
      if (!text.empty()) text += ", ";
      text += counted(n, one, many);
    };
    add_words(missing, "entry without its file", "entries without their file");
    add_words(unlisted, "file without an entry", "files without an entry");
    add_words(again, "name listed twice", "names listed twice");
    return text;
  }
};

}  // namespace

std::string audit_summary_line(const AreaCheck& area, const FolderAudit& audit, bool verbose) {
  FindingCounts counts;
  counts.add(audit);
  std::string line = shown_prefix(area.names.prefix) + ": ";
  line +=
      audit.findings.empty() ? "every entry has its file and every file its entry" : counts.words();
  if (verbose) {
    line += " (" + counted(area.entries.size(), "entry", "entries") + ", " +
            counted(audit.files, "file", "files") + " in the folder)";
  }
  return line;
}

int audit_and_report(Runtime& rt, OperatorView& view, bool quiet, bool verbose, OutputStream& out) {
  int code = kExitCheckSorted;
  CheckOptions options;
  options.entry_names = true;
  // The board's total, for its last line.
  FindingCounts total;
  // areas counts every area handed over, while clean counts only those audited without a finding.
  std::size_t areas = 0, clean = 0, unread = 0, lf_only = 0, entries = 0;
  const RunSettings& settings = rt.settings;
  const BoardCheck board = check_board(
      rt, &view,
      [&](const AreaCheck& area) {
        ++areas;
        if (!area.run_writes_listing()) {
          ++unread;
          code = kExitTrouble;
          out.write(area_check_line(area, view) + "\n");
          return;
        }
        // Added before the LF-only test, so the board's total includes the entries of such a
        // listing as they were read.
        entries += area.entries.size();
        // Its lines run together: the entries after the first such line are not read
        // as entries, so no finding of it would be true.
        if (area.state == AreaCheck::State::LoneLf) {
          ++lf_only;
          // std::max keeps a higher code that an earlier area has set.
          code = std::max(code, kExitCheckWork);
          // substr(2) drops the option's first two characters, as the text before it already ends
          // in "--".
          out.write(area_check_line(area, view) +
                    "; its files and entries are not held"
                    " against each other (audit it with --" +
                    std::string(kLfEndsLinesOption).substr(2) + ")\n");
          return;
        }
        FolderAudit audit;
        try {
          // A folder that cannot be searched ends only this area's turn: the return leaves the
          // callback, not the audit.
          audit = audit_folder(rt.platform, area);
        } catch (const RunError& failure) {
          code = kExitTrouble;
          out.write(shown_prefix(area.names.prefix) + ": the folder cannot be searched: " +
                    std::string(message_for(failure.code)) + "\n");
          return;
        }
        if (!audit.findings.empty()) code = std::max(code, kExitCheckWork);
        if (audit.findings.empty()) ++clean;
        total.add(audit);
        std::size_t settled = 0;
        // Findings are printed even when quiet is set; quiet holds back only the summaries and the
        // board's total.
        for (const AuditFinding& finding : audit.findings) {
          const Settling settles = settling(finding, audit, settings);
          settled += settles.settles ? 1 : 0;
          out.write(audit_finding_line(area, finding) + settles.words + "\n");
        }
        if (quiet) return;
        std::string summary = audit_summary_line(area, audit, verbose);
        // With --prune alone, two entries without their file and one unlisted file in a folder
        // that holds files, the summary ends in "--prune would settle 2 of them".
        if (settings.keeps_up_listings() && !audit.findings.empty()) {
          summary += "; " + upkeep_options(settings) + " would settle " + std::to_string(settled) +
                     " of them";
        }
        out.write(summary + "\n");
      },
      options);
  // This comes after the callbacks, so a control file that was not read through sets the trouble
  // code whatever the areas gave, and its line replaces the total.
  if (board.state != BoardCheck::State::Read) {
    code = kExitTrouble;
    out.write(board_check_line(board, view) + "\n");
  } else if (!quiet && areas > 1) {
    // A board of more than one area ends with its total.
    std::string line = std::string(kControlFilePath) + ": " + counted(areas, "area", "areas") +
                       ", " + counted(entries, "entry", "entries") + ": " + std::to_string(clean) +
                       " with every entry's file and every file's entry";
    // Each part is added only where there is something to tell, so a board without findings,
    // LF-only listings or unread areas ends after the count of clean areas.
    if (const std::string found = total.words(); !found.empty()) line += "; " + found;
    if (lf_only != 0) line += "; " + std::to_string(lf_only) + " LF-only, not audited";
    if (unread != 0) line += "; " + std::to_string(unread) + " that a run could not read";
    out.write(line + "\n");
  }
  return code;
}

}  // namespace kestrune
