#include "app/audit_report.h"

#include <algorithm>

#include "app/check_report.h"
#include "app/command_line.h"
#include "app/wording.h"
#include "errors/message_table.h"
#include "runtime/runtime.h"

namespace kestrune {

std::string audit_finding_line(const AreaCheck& area, const AuditFinding& finding) {
  const std::string prefix = shown_prefix(area.names.prefix);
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

std::string audit_summary_line(const AreaCheck& area, const FolderAudit& audit, bool verbose) {
  std::size_t missing = 0, unlisted = 0, again = 0;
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
  std::string line = shown_prefix(area.names.prefix) + ": ";
  if (audit.findings.empty()) {
    line += "every entry has its file and every file its entry";
  } else {
    std::string words;
    const auto add = [&](std::size_t n, std::string_view one, std::string_view many) {
      if (n == 0) return;
      if (!words.empty()) words += ", ";
      words += counted(n, one, many);
    };
    add(missing, "entry without its file", "entries without their file");
    add(unlisted, "file without an entry", "files without an entry");
    add(again, "name listed twice", "names listed twice");
    line += words;
  }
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
  options.every_area = true;
  const BoardCheck board = check_board(
      rt, &view,
      [&](const AreaCheck& area) {
        if (area.run_stops_here()) {
          code = kExitTrouble;
          out.write(area_check_line(area, view) + "\n");
          return;
        }
        FolderAudit audit;
        try {
          audit = audit_folder(rt.platform, area);
        } catch (const RunError& failure) {
          code = kExitTrouble;
          out.write(shown_prefix(area.names.prefix) + ": the folder cannot be searched: " +
                    std::string(message_for(failure.code)) + "\n");
          return;
        }
        if (!audit.findings.empty()) code = std::max(code, kExitCheckWork);
        for (const AuditFinding& finding : audit.findings)
          out.write(audit_finding_line(area, finding) + "\n");
        if (!quiet) out.write(audit_summary_line(area, audit, verbose) + "\n");
      },
      options);
  if (board.state != BoardCheck::State::Read) {
    code = kExitTrouble;
    out.write(board_check_line(board, view) + "\n");
  }
  return code;
}

}  // namespace kestrune
