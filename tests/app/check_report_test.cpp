// The check's and the audit's lines for the operator, and the exit code each area adds,
// for every state an area can be in: on the memory platform, with a host view that
// puts drive C at /board.
#include "app/check_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audit_report.h"
#include "app/command_line.h"
#include "listing/area_guards.h"
#include "listing/step_addresses.h"
#include "support/doubles/memory_platform.h"

namespace kestrune {
namespace {

using State = AreaCheck::State;

// Drive C at /board, every name in lower case there; no drive to say anything of.
class BoardView final : public HostView {
 public:
  // Drops the first two characters, the drive letter and its colon, so "c:\a\files.bak" becomes
  // "/board/a/files.bak", the host name the expected lines below quote. The letter itself is not
  // looked at, and a name shorter than two characters makes substr throw.
  std::string host_path(std::string_view full_name) override {
    std::string path = "/board";
    for (const char c : full_name.substr(2))
      path += c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return path;
  }
  // An empty note adds nothing to a line, so the expected texts below need no words about a drive.
  DriveNote drive_note(char) override { return {}; }
  std::optional<std::string> board_name_of_folder(std::string_view) override { return {}; }
};

// Stands in where a Warnings object is required and drops what it is told; the test judges the
// returned lines alone.
class NoWarnings final : public Warnings {
 public:
  void note(Priority, std::string_view) override {}
};

// Gives an area in the asked state with its counts, failure and difference left at their defaults,
// so a case sets just the fields its line depends on. The read path starts as the listing's; the
// backup-only case points it at the backup instead.
AreaCheck area_in(State state) {
  AreaCheck area;
  area.names = {"c:\\a\\", "c:\\a\\files.bak", "c:\\a\\files.bbs"};
  area.state = state;
  area.read_path = area.names.listing_path;
  return area;
}

// Pairs hand-made check results with the exact line and exit code they must give. No check is run
// here, so a failure points at the wording or the exit code and not at how an area's state was
// found.
TEST(CheckReport, EachStateHasItsLineAndExitCode) {
  struct Row {
    const char* what;
    AreaCheck area;
    std::string line;
    int exit_code;
  };
  // This area is copied for the read-only and empty-prefix cases further down, which is why both
  // of their lines also say "3 entries". Changing the count here changes three expected texts.
  AreaCheck sorted = area_in(State::Sorted);
  sorted.counts.entries = 3;
  // Two moved entries and one moved header put a plural and a singular into the same line: "2
  // entries" and "1 header line", out of 5 entries in all.
  AreaCheck reorder = area_in(State::Reorder);
  reorder.counts.entries = 5;
  reorder.counts.moved_entries = 2;
  reorder.counts.headers_moved = 1;
  AreaCheck rewrite = area_in(State::Rewrite);
  rewrite.difference = {FirstDifference::Cause::CrAlone, 2};
  AreaCheck ctrl_z = area_in(State::Rewrite);
  ctrl_z.difference = {FirstDifference::Cause::CtrlZ, 4};
  AreaCheck backup_only = area_in(State::BackupOnly);
  backup_only.read_path = backup_only.names.backup_path;
  AreaCheck lone_lf = area_in(State::LoneLf);
  lone_lf.counts.lone_lf = true;
  lone_lf.counts.lone_lfs = 2;
  lone_lf.counts.first_lone_lf_line = 1;
  lone_lf.bytes_unchanged = true;
  // The state stays Sorted, and so does the exit code; the flag just adds a note after the
  // semicolon. The chmod in that note uses the host path, so it also goes through BoardView.
  AreaCheck read_only = sorted;
  read_only.listing_read_only = true;
  // The failure pairs an error with the place where it is raised: DeleteBackup supplies
  // "1F6B:00B0", the word "deleting" and the file name. The reason follows the colon word for
  // word.
  AreaCheck refused = area_in(State::Fails);
  refused.failure = {err::kPathFileAccessError, at::DeleteBackup};
  refused.reason = "c:\\a\\files.bbs names 2 files that differ only in letter case";
  AreaCheck no_listing = area_in(State::NoListing);
  no_listing.failure = {err::kBadFileNameOrNumber, at::ReaderEndOfFile};
  // No reason is set here, so the explanation comes from the kind of refusal. The expected line
  // names two files: files.bak, whose opening would fail, and files.bbs, which the user may not
  // read.
  AreaCheck unreadable = area_in(State::Fails);
  unreadable.failure = {err::kPathFileAccessError, at::OpenBackup};
  unreadable.refusal = PermissionRefusal::FileNotReadable;
  // Clears the prefix but keeps the paths, so the label in front of the colon is what changes, and
  // a blank label is replaced by words.
  AreaCheck empty_prefix = sorted;
  empty_prefix.names.prefix.clear();
  const std::vector<Row> rows = {
      {"sorted", sorted, "c:\\a\\: sorted (3 entries)", kExitCheckSorted},
      {"to reorder", reorder,
       "c:\\a\\: would reorder 2 entries and move 1 header line to the top (5 entries in all)",
       kExitCheckWork},
      {"to rewrite", rewrite,
       "c:\\a\\: in order, but a run would rewrite it: line 2 ends in CR alone, not CR LF",
       kExitCheckWork},
      {"a Ctrl-Z", ctrl_z,
       "c:\\a\\: in order, but a run would rewrite it: line 4 holds a Ctrl-Z, which ends the "
       "text: a run drops it and all after it",
       kExitCheckWork},
      {"backup only", backup_only,
       "c:\\a\\: backup only: a run writes files.bbs anew from files.bak", kExitCheckWork},
      {"LF-only, its bytes unchanged", lone_lf,
       "c:\\a\\: LF-only line ends: 2 lines end in LF without CR (the first is line 1), so its "
       "lines run together and a run does not sort them (nor change a byte); " +
           lone_lf_remedy(),
       kExitCheckSorted},
      {"a read-only listing", read_only,
       "c:\\a\\: sorted (3 entries); c:\\a\\files.bbs is read-only: a run sorts it, but its "
       "backup c:\\a\\files.bak is then read-only and the next run stops there (with -k, passes "
       "the area over); make it writable now: chmod u+w /board/a/files.bbs",
       kExitCheckSorted},
      {"a guard's refusal", refused,
       "c:\\a\\: a run would end with Path/File access error (1F6B:00B0) deleting "
       "c:\\a\\files.bak (host /board/a/files.bak): c:\\a\\files.bbs names 2 files that "
       "differ only in letter case",
       kExitTrouble},
      {"no listing", no_listing,
       "c:\\a\\: no listing (neither files.bbs nor files.bak): a run would end with Bad file "
       "name or number (1F6B:0120) reading c:\\a\\files.bak (host /board/a/files.bak): the area "
       "has neither files.bbs nor files.bak (an empty files.bbs is left there): put its listing "
       "there, or remove the area from the control file",
       kExitTrouble},
      {"a listing the user may not read", unreadable,
       "c:\\a\\: a run would end with Path/File access error (1F6B:00D0) opening "
       "c:\\a\\files.bak (host /board/a/files.bak): the user this check runs as may not read "
       "c:\\a\\files.bbs: run kestrune as the board's owner, or make the file readable for "
       "that user",
       kExitTrouble},
      {"a folder held", area_in(State::FolderHeld),
       "c:\\a\\: its folder is held by another process now (another kestrune run, or another "
       "program): a run would wait for it up to 5 minutes, then leave the area as it stands; "
       "check again later",
       kExitTrouble},
      {"left changing", area_in(State::LeftChanging),
       "c:\\a\\: a run would take its listing for one that another program keeps changing and "
       "leave it as it stands, unsorted: a name the run cannot replace stands as files.bak (a "
       "symbolic link that leads nowhere?); remove it",
       kExitTrouble},
      {"an empty prefix", empty_prefix, "(empty area prefix): sorted (3 entries)",
       kExitCheckSorted},
  };
  // Nothing is put on this platform, so the lines must come from the AreaCheck values and the host
  // view.
  test::MemoryPlatform platform;
  BoardView host;
  NoWarnings warnings;
  OperatorView view(platform, host, warnings, false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(area_check_line(row.area, view), row.line);
    EXPECT_EQ(area_exit_code(row.area), row.exit_code);
    // A run that stops in the area writes no diff of it.
    if (row.area.run_stops_here()) {
      EXPECT_EQ(area_diff(row.area, view), "");
    }
  }
}

// The summary counts findings by kind and leaves out a kind that has none. Two NoSuchFile findings
// give "2 entries without their file" with no word about unlisted or repeated names; the names and
// numbers inside the findings do not show.
TEST(CheckReport, TheAuditSumsAnAreaUp) {
  struct Row {
    const char* what;
    std::vector<AuditFinding> findings;
    bool verbose;
    std::string line;
  };
  using Kind = AuditFinding::Kind;
  const std::vector<Row> rows = {
      {"nothing found", {}, false, "c:\\a\\: every entry has its file and every file its entry"},
      {"one of each",
       {{Kind::NoSuchFile, "A.ZIP", 1, 0},
        {Kind::NotListed, "B.ZIP", 0, 0},
        {Kind::ListedAgain, "A.ZIP", 3, 1}},
       false,
       "c:\\a\\: 1 entry without its file, 1 file without an entry, 1 name listed twice"},
      {"two missing, with the counts",
       {{Kind::NoSuchFile, "A.ZIP", 1, 0}, {Kind::NoSuchFile, "C.ZIP", 2, 0}},
       true,
       "c:\\a\\: 2 entries without their file (2 entries, 4 files in the folder)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AreaCheck area = area_in(State::Sorted);
    // Two entries here and four files below are the same for each row, but show just in the
    // verbose one, as "(2 entries, 4 files in the folder)". The other rows' findings need not
    // agree with them.
    area.entries = {{"A.ZIP", 1}, {"C.ZIP", 2}};
    FolderAudit audit;
    audit.findings = row.findings;
    audit.files = 4;
    EXPECT_EQ(audit_summary_line(area, audit, row.verbose), row.line);
  }
}

}  // namespace
}  // namespace kestrune
