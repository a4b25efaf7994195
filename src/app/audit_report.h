// What --audit prints: for each area, a line per entry whose file is not in the
// area's folder, per file of the folder that no entry names, and per name listed
// twice; then a line that sums the area up. The exit status: 0 when nothing is found,
// 1 when something is, 2 when an area or the board cannot be read as --check says.
#pragma once

#include <string>

#include "app/operator_view.h"
#include "listing/folder_audit.h"
#include "platform/output_stream.h"

namespace kestrune {

struct Runtime;

// "c:\bbs\games\files.bbs:12: DOOM19S.ZIP is listed, but no such file is in c:\bbs\games\"
std::string audit_finding_line(const AreaCheck& area, const AuditFinding& finding);
// "c:\bbs\games\: 2 entries without their file, 1 file without an entry", with the
// counts of entries and files where `verbose`.
std::string audit_summary_line(const AreaCheck& area, const FolderAudit& audit, bool verbose);

// Audits every area of the board and writes its lines to `out` (with `quiet` only the
// findings and what cannot be read); the exit code.
int audit_and_report(Runtime& rt, OperatorView& view, bool quiet, bool verbose, OutputStream& out);

}  // namespace kestrune
