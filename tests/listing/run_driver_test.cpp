// The run driver over whole boards: what the run tells its caller (whether it ended
// with an error report, whichever step reported it), what it tells an observer (each
// item, each area's counts, the failure and the area it ended in) without changing
// anything, and listings with Unix line ends (by default one warning per such listing
// and every byte as before; with the setting they are sorted as lines).
#include "listing/run_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "errors/error_report.h"
#include "listing/step_addresses.h"
#include "platform/bytes.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;

// Checks the returned outcome against the console: an error report has to be on the screen exactly
// when the outcome says so, whether the fault lies in the board's files or in a planned failure of
// the platform.
TEST(RunOutcome, TellsACompletedRunFromOneThatReported) {
  struct Row {
    const char* what;
    bool control_file;
    bool listing;
    std::optional<PlannedFailure> failure;
    RunOutcome outcome;
  };
  // The number in a planned failure tells which call of that kind fails. The second read is thus
  // the listing's, and the first flush is the one at the end of the run.
  const std::vector<Row> rows = {
      {"every area sorted, no backup yet", true, true, std::nullopt, RunOutcome::Completed},
      {"no control file", false, true, std::nullopt, RunOutcome::EndedWithReport},
      {"an area without a listing", true, false, std::nullopt, RunOutcome::EndedWithReport},
      {"a refused read of the listing", true, true,
       PlannedFailure{PlatformCall::Read, 2, PlatformStatus::failed(FailureKind::AccessDenied),
                      std::nullopt},
       RunOutcome::EndedWithReport},
      {"a failure to flush at the very end", true, true,
       PlannedFailure{PlatformCall::FlushChanges, 1,
                      PlatformStatus::critical(DeviceFault::WriteFault), std::nullopt},
       RunOutcome::EndedWithReport},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    if (row.control_file) board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    // The folder is made in each case, so the row without a listing fails for the missing file and
    // not for a missing folder.
    board.make_folder("area");
    if (row.listing) board.write("area/files.bbs", "B.ZIP  b\r\nA.ZIP  a\r\n");
    BoardRuntime b(board);
    // Planned before the run, which makes the calls it counts.
    if (row.failure) b.platform.add(*row.failure);
    EXPECT_EQ(run(b.rt), row.outcome);
    // Looks for the part of a report that carries no error code, so one search serves every row.
    const bool reported =
        b.output.bytes().find(" in line 0 of module KESTRUNE") != std::string::npos;
    EXPECT_EQ(reported, row.outcome == RunOutcome::EndedWithReport);
  }
}

// --- What the observer is told ------------------------------------------------

class RecordingObserver : public RunObserver {
 public:
  // Each call becomes one line of text in a single list, so a test compares order and contents at
  // once and also notices a call too many.
  void item_read(const std::string& item, bool first) override {
    told.push_back("item " + item + (first ? " (first)" : ""));
  }
  // The numbers stand in the order entries, header lines, moved entries, moved headers, with " LF"
  // after them if the listing had a lone LF.
  void area_sorted(const AreaNames& area, const ListingCounts& counts) override {
    told.push_back("sorted " + area.listing_path + ": " + std::to_string(counts.entries) + " " +
                   std::to_string(counts.header_lines) + " " +
                   std::to_string(counts.moved_entries) + " " +
                   std::to_string(counts.headers_moved) + (counts.lone_lf ? " LF" : ""));
  }
  // The area is null when the failure belongs to none, as with a missing control file, so it is
  // tested before its paths are used.
  void ended_with_report(const RunError& error, const AreaNames* area, bool explained) override {
    told.push_back("report " + std::to_string(error.code) + " at " +
                   std::to_string(static_cast<unsigned>(error.address)) + " in " +
                   (area != nullptr ? area->prefix + "|" + area->backup_path : "(none)") +
                   (explained ? " explained" : ""));
  }
  std::vector<std::string> told;
};

// Throws at everything it is told.
class FailingObserver : public RunObserver {
 public:
  // All three calls throw, so wherever the run reports to its observer it has to deal with an
  // exception.
  void item_read(const std::string&, bool) override { throw std::runtime_error("item"); }
  void area_sorted(const AreaNames&, const ListingCounts&) override {
    throw std::runtime_error("area");
  }
  void ended_with_report(const RunError&, const AreaNames*, bool) override {
    throw std::runtime_error("report");
  }
};

// Out of order on purpose, so that a completed run visibly changes the file.
const std::string kDosListingForObserver = "ZIP.EXE  x\r\nARC.EXE  y\r\n";

// The counts for area a are 3 1 3 1. ZIP, ARC, MID become ARC, MID, ZIP, so all three entries
// move, and " late", which stood after two entries, now comes before them. In area b the lone LF
// joins ZIP and ARC into one entry, which leaves two entries that change places: 2 0 2 0 LF.
TEST(RunObserver, IsToldEachItemEachAreaAndTheFailureWithItsArea) {
  struct Row {
    const char* what;
    std::string control_file;
    bool make_control_file;
    std::vector<std::string> told;
  };
  // Lets a row name the step that fails instead of its number. The lambda can share its name with
  // the namespace, as a name before :: is looked up among namespaces and types only.
  const auto at = [](Address a) { return std::to_string(static_cast<unsigned>(a)); };
  // The item of a missing folder is still told before its failure, and the report then names that
  // area. Only the first item of a run is marked as first.
  const std::vector<Row> rows = {
      {"two areas",
       "c:\\a\\\r\nc:\\b\\\r\n",
       true,
       {"item c:\\a\\ (first)", "sorted c:\\a\\files.bbs: 3 1 3 1", "item c:\\b\\",
        "sorted c:\\b\\files.bbs: 2 0 2 0 LF"}},
      {"a missing folder after an area",
       "c:\\a\\\r\nc:\\gone\\\r\n",
       true,
       {"item c:\\a\\ (first)", "sorted c:\\a\\files.bbs: 3 1 3 1", "item c:\\gone\\",
        "report 76 at " + at(at::RenameListing) + " in c:\\gone\\|c:\\gone\\files.bak"}},
      {"no control file", "", false, {"report 52 at " + at(at::ControlEndOfFile) + " in (none)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    // Made in every case, so the last row lacks the control file alone and not its folder.
    board.make_folder("opus");
    if (row.make_control_file) board.write("opus/kestrune.ctl", row.control_file);
    board.write("a/files.bbs",
                "ZIP.EXE  z\r\nARC.EXE  a\r\n             more\r\n late\r\nMID.EXE  m\r\n");
    board.write("b/files.bbs", "ZIP.EXE  z\nARC.EXE  a\r\nBIG.EXE  b\r\n");
    RecordingObserver observer;
    BoardRuntime b(board);
    run(b.rt, &observer);
    // Compares the whole list, so an area the control file does not name would show here.
    EXPECT_EQ(observer.told, row.told);
  }
}

// Runs each board twice, once with an observer that throws and once with none, and requires the
// same result.
TEST(RunObserver, AnObserverThatFailsChangesNothingOfTheRun) {
  // Builds a new board for each run, as a run changes the listing and leaves a backup. It returns
  // all that is compared: the outcome, the console bytes, the listing and the backup.
  const auto run_with = [](RunObserver* observer, const std::string& control_file) {
    TempFolder board;
    board.write("opus/kestrune.ctl", control_file);
    board.write("a/files.bbs", kDosListingForObserver);
    BoardRuntime b(board);
    const RunOutcome outcome = run(b.rt, observer);
    return std::make_tuple(outcome, b.output.bytes(), board.read("a/files.bbs"),
                           board.read("a/files.bak"));
  };
  FailingObserver failing;
  // The first control file leads to the calls for an item and a sorted area; the second also ends
  // in a failure, so that the third call throws too.
  for (const std::string control_file : {"c:\\a\\\r\n", "c:\\a\\\r\nc:\\gone\\\r\n"}) {
    SCOPED_TRACE(control_file);
    EXPECT_EQ(run_with(&failing, control_file), run_with(nullptr, control_file));
  }
}

// --- Listings with Unix line ends ------------------------------------------

class RecordingWarnings : public Warnings {
 public:
  // The warnings, as the operator reads them apart from errors and information.
  void note(Priority priority, std::string_view line) override {
    // Keeps warnings only, so notes of another priority do not disturb the exact lists compared
    // below.
    if (priority == Priority::Warning) lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

// The warning says how many LFs join lines and on which line the first stands.
std::string warning_for(const std::string& listing_path, const std::string& how_many) {
  // The caller passes the count with its verb, as the wording changes with the number: "2 lines
  // end" but "1 line ends".
  return "kestrune: warning: " + listing_path + ": " + how_many +
         ", so each runs together with the line after it and is not sorted; convert it to CR LF"
         " line ends once (unix2dos, of the Debian package dos2unix) or run kestrune"
         " --lf-ends-lines";
}

const std::string kDosListing = "ZIP.EXE  x\r\nARC.EXE  y\r\n";
// Holds no CR at all, so without the setting the whole file is one line.
const std::string kUnixListing = "ZIP.EXE  x\nARC.EXE  y\n";
// Only the third line ends in a lone LF, which gives a warning with another count and another
// first line than the Unix listing.
const std::string kAppendedListing = "ZIP.EXE  x\r\nMID.EXE  m\r\nARC.EXE  y\n";

// Three areas: a DOS listing, a Unix one and a DOS one with an entry appended by echo.
void make_board(const TempFolder& board, const std::string& control_file) {
  board.write("opus/kestrune.ctl", control_file);
  board.write("dos/files.bbs", kDosListing);
  board.write("unix/files.bbs", kUnixListing);
  board.write("appended/files.bbs", kAppendedListing);
}
const std::string kControlFile = "c:\\dos\\\r\nc:\\unix\\\r\nc:\\appended\\\r\n";

// Its members are filled in this order by run_board, the run itself first.
struct BoardAfter {
  RunOutcome outcome;
  std::string screen;
  std::vector<std::string> warnings;
  std::string dos, unix, appended;  // the new listings
};

// Does one complete run on a new board. Without capture the runtime gets no sink for warnings,
// which gives the silent run to compare with.
BoardAfter run_board(const std::string& control_file, RunSettings settings, bool capture) {
  TempFolder board;
  make_board(board, control_file);
  RecordingWarnings warnings;
  // The sink is declared before the runtime that is given its address, so it is also destroyed
  // after it.
  BoardRuntime b(board, settings, capture ? &warnings : nullptr);
  // The values in a braced list are evaluated from left to right, so the run is over before the
  // console and the files are read. Moving the outcome to another place would read the board
  // before it was sorted.
  BoardAfter after{run(b.rt),
                   b.output.bytes(),
                   warnings.lines,
                   board.read("dos/files.bbs"),
                   board.read("unix/files.bbs"),
                   board.read("appended/files.bbs")};
  // Checked on every run: whatever the settings, the backups hold the original bytes, lone LFs
  // included.
  EXPECT_EQ(board.read("dos/files.bak"), kDosListing);
  EXPECT_EQ(board.read("unix/files.bak"), kUnixListing);
  EXPECT_EQ(board.read("appended/files.bak"), kAppendedListing);
  return after;
}

TEST(LoneLfWarning, OneWarningPerListingWithLoneLfAndOtherwiseTheSameRun) {
  // An empty settings object leaves lone LFs as data, which is the default.
  const BoardAfter warned = run_board(kControlFile, {}, true);
  EXPECT_EQ(warned.outcome, RunOutcome::Completed);
  EXPECT_EQ(
      warned.warnings,
      (std::vector<std::string>{
          warning_for("c:\\unix\\files.bbs", "2 lines end in LF without CR (the first is line 1)"),
          warning_for("c:\\appended\\files.bbs",
                      "1 line ends in LF without CR (the first is line 3)")}));
  // The byte rules as ever: LF is data, so the lines run together.
  EXPECT_EQ(printable(warned.dos), printable("ARC.EXE  y\r\nZIP.EXE  x\r\n"));
  // The whole Unix listing is one entry, so its bytes come out unchanged with one CR LF added at
  // the end.
  EXPECT_EQ(printable(warned.unix), printable(kUnixListing + "\r\n"));
  // The LF of the appended line belongs to the text of ARC.EXE and moves with it, and the writer
  // then adds its own line end: LF, CR, LF.
  EXPECT_EQ(printable(warned.appended), printable("ARC.EXE  y\n\r\nMID.EXE  m\r\nZIP.EXE  x\r\n"));

  // The same board without a sink shows that warning leaves no trace on the console or in the
  // listings.
  const BoardAfter silent = run_board(kControlFile, {}, false);
  EXPECT_EQ(printable(warned.screen), printable(silent.screen));
  EXPECT_EQ(warned.unix, silent.unix);
  EXPECT_EQ(warned.appended, silent.appended);
}

TEST(LoneLfWarning, WithTheSettingLoneLfEndsLinesOfListingsAndControlFile) {
  // The control file has lone LFs too. Its three items are told apart only because the setting
  // holds for this file as well.
  const std::string unix_control_file = "c:\\dos\\\nc:\\unix\\\nc:\\appended\\\n";
  const BoardAfter sorted = run_board(unix_control_file, {.lf_ends_lines = true}, true);
  EXPECT_EQ(sorted.outcome, RunOutcome::Completed);
  // With the setting a lone LF is an ordinary line end, so there is nothing to warn of.
  EXPECT_TRUE(sorted.warnings.empty());
  EXPECT_EQ(printable(sorted.dos), printable("ARC.EXE  y\r\nZIP.EXE  x\r\n"));
  EXPECT_EQ(printable(sorted.unix), printable("ARC.EXE  y\r\nZIP.EXE  x\r\n"));
  EXPECT_EQ(printable(sorted.appended), printable("ARC.EXE  y\r\nMID.EXE  m\r\nZIP.EXE  x\r\n"));
  // Names the third area, so the control file was read to its last line.
  EXPECT_NE(sorted.screen.find("Sorting c:\\appended\\files.bbs"), std::string::npos);
}

TEST(LoneLfWarning, AListingWhoseLinesRunPastTheLimitWarnsAsTheRunEnds) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\big\\\r\n");
  std::string listing;
  // Each line is 37 bytes long and has no CR, so the loop stops at most 37 bytes past the limit
  // with a file that is still a single line.
  while (listing.size() <= kMaxReadLength)
    listing += "FILE.ZIP  an entry of a Unix listing\n";
  board.write("big/files.bbs", listing);
  RecordingWarnings warnings;
  BoardRuntime b(board, {}, &warnings);
  // The failing read ends the run, but the warning about the lone LFs must still come out, as it
  // tells the operator why the line was too long.
  EXPECT_EQ(run(b.rt), RunOutcome::EndedWithReport);
  EXPECT_EQ(warnings.lines,
            std::vector<std::string>{warning_for(
                "c:\\big\\files.bbs", "885 lines end in LF without CR (the first is line 1)")});
  // The expected bytes are built from the error and the step, so the test ties the failure to the
  // reading of a line and not to some later step.
  EXPECT_NE(b.output.bytes().find(
                error_report_bytes(RunError{err::kIllegalFunctionCall, at::ReaderReadLine})),
            std::string::npos);
  EXPECT_EQ(board.read("big/files.bbs"), listing) << "the area keeps its listing";
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// With keep_going, each area whose step fails gets its report where it fails and is
// left as it was; the run goes on with the next area, and the key prompt of a run on
// the console comes once, at the end. Without it the first failure ends the run.
TEST(KeepGoing, EachFailingAreaIsReportedAndTheRunGoesOnToItsEnd) {
  // The same board is run with and without the setting, so the two outcomes differ by it alone.
  for (const bool keep_going : {true, false}) {
    SCOPED_TRACE(keep_going ? "with keep_going" : "without");
    TempFolder board;
    // Failing and sound areas alternate, so each sorted area follows one that failed and shows
    // that the run recovered.
    board.write("opus/kestrune.ctl", "c:\\gone\\\r\nc:\\a\\\r\nc:\\ro\\\r\nc:\\b\\\r\n");
    board.write("a/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
    board.write("ro/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
    board.write("ro/files.bak", "OLD.ZIP  o\r\n");
    // A read-only old backup stops the area as its backup is deleted, before the listing is
    // renamed. That is why both files can be checked for their old contents below.
    board.set_read_only("ro/files.bak");
    board.write("b/files.bbs", "Y.ZIP  y\r\nX.ZIP  x\r\n");
    BoardRuntime b(board, RunSettings{.keep_going = keep_going});
    // Allows the key prompt, whose waits are counted on the fake keyboard.
    b.rt.prompt_allowed = true;
    const RunOutcome outcome = run(b.rt);
    // The two reports differ in both code and step, so each can be found on the screen by itself.
    const std::string gone = error_report_bytes(RunError{err::kPathNotFound, at::RenameListing});
    const std::string read_only =
        error_report_bytes(RunError{err::kPathFileAccessError, at::DeleteBackup});
    EXPECT_EQ(b.keyboard.waits(), 1) << "one key prompt, at the end";
    EXPECT_EQ(board.read("ro/files.bbs"), "ZIP.EXE  z\r\nARC.EXE  a\r\n");
    EXPECT_EQ(board.read("ro/files.bak"), "OLD.ZIP  o\r\n");
    // The missing folder is the first area, so without the setting not even the area after it is
    // sorted.
    if (!keep_going) {
      EXPECT_EQ(outcome, RunOutcome::EndedWithReport);
      EXPECT_EQ(board.read("a/files.bbs"), "ZIP.EXE  z\r\nARC.EXE  a\r\n") << "not reached";
      continue;
    }
    // A run that got to its end with failed areas has an outcome of its own, neither Completed nor
    // EndedWithReport.
    EXPECT_EQ(outcome, RunOutcome::AreasFailed);
    EXPECT_EQ(board.read("a/files.bbs"), "ARC.EXE  a\r\nZIP.EXE  z\r\n");
    EXPECT_EQ(board.read("b/files.bbs"), "X.ZIP  x\r\nY.ZIP  y\r\n");
    const std::string& screen = b.output.bytes();
    // The positions show that each report stands where its area failed and is not gathered at the
    // end. If one of these four texts is missing, find() gives npos, the largest value, which is
    // less than nothing and so fails the chain below.
    const std::size_t first = screen.find(gone);
    const std::size_t sorted_a = screen.find("Sorting c:\\a\\files.bbs");
    const std::size_t second = screen.find(read_only);
    const std::size_t sorted_b = screen.find("Sorting c:\\b\\files.bbs");
    EXPECT_TRUE(first < sorted_a && sorted_a < second && second < sorted_b &&
                sorted_b < screen.find("completed"))
        << printable(screen);
  }
}

}  // namespace
}  // namespace kestrune
