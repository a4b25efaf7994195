// --check on the built program: one line per area saying what a run would do, the
// exit status that sums them up, and not a byte, name or inode of the board changed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "listing/step_addresses.h"
#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::quoted;
using test::run_in_shell;
using test::TempFolder;

// The same three lines as in kSorted with the two entries exchanged. Both entries stand in the
// wrong place, hence "would reorder 2 entries" wherever this listing is checked.
const std::string kUnsorted = " header\r\nZIP.EXE  x\r\nARC.EXE  y\r\n";
const std::string kSorted = " header\r\nARC.EXE  y\r\nZIP.EXE  x\r\n";

// Drive C is set through the environment of the shell that starts the program. Empty arguments
// make a real run on the same board, which lets a test compare what the check foretells with what
// a run does.
test::ShellRun check(const TempFolder& board, const std::string& arguments = "--check") {
  return run_in_shell(board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";",
                      arguments);
}

TEST(CheckE2e, EachAreaGetsItsLineAndNothingIsTouched) {
  struct Row {
    const char* what;
    std::function<void(const TempFolder&)> make_area;  // the area c:\area\ of the board
    std::string line;  // after "c:\area\: "; "@" stands for the board's host folder
    int exit_code;
  };
  // Status 1 covers any rewrite, even where the entries are already in order, as with CR line ends
  // or a Ctrl-Z. Status 2 means that a run would end with a report, even if the listing itself is
  // sorted.
  const std::vector<Row> rows = {
      {"a sorted area", [](const TempFolder& b) { b.write("area/files.bbs", kSorted); },
       "sorted (2 entries)", 0},
      {"an unsorted area", [](const TempFolder& b) { b.write("area/files.bbs", kUnsorted); },
       "would reorder 2 entries (2 entries in all)", 1},
      {"a header after the entries",
       [](const TempFolder& b) { b.write("area/files.bbs", "ARC.EXE  y\r\n late\r\n"); },
       "would move 1 header line to the top (1 entry in all)", 1},
      {"lines ending in CR alone",
       [](const TempFolder& b) { b.write("area/files.bbs", " header\rARC.EXE  y\r"); },
       "in order, but a run would rewrite it: line 1 ends in CR alone, not CR LF", 1},
      {"a Ctrl-Z tail",
       [](const TempFolder& b) { b.write("area/files.bbs", "ARC.EXE  y\r\n\x1a old"); },
       "in order, but a run would rewrite it: line 2 holds a Ctrl-Z, which ends the text: a run "
       "drops it and all after it",
       1},
      {"names that differ only in case",
       [](const TempFolder& b) {
         // On a host that tells letter case apart these are two files, while the board has one
         // name for both. Their text is sorted, so the trouble comes from the names alone.
         b.write("area/files.bbs", kSorted);
         b.write("area/FILES.BBS", kSorted);
       },
       "a run would end with Path/File access error (1F6B:00B0) deleting c:\\area\\files.bak "
       "(host @/area/files.bak): c:\\area\\files.bbs names 2 files that differ only in letter "
       "case (FILES.BBS, files.bbs); the area is left as it is",
       2},
      {"an LF-only listing",
       [](const TempFolder& b) { b.write("area/files.bbs", "ZIP.EXE  x\nARC.EXE  y\n"); },
       "LF-only line ends: 2 lines end in LF without CR (the first is line 1), so its lines run "
       "together and a run does not sort them; convert it to CR LF line ends once (unix2dos, "
       "of the Debian package dos2unix) or run kestrune --lf-ends-lines",
       1},
      {"a backup only", [](const TempFolder& b) { b.write("area/files.bak", kSorted); },
       "backup only: a run writes files.bbs anew from files.bak", 1},
      {"no listing", [](const TempFolder& b) { b.make_folder("area"); },
       "no listing (neither files.bbs nor files.bak): a run would end with Bad file name or "
       "number (1F6B:0120) reading c:\\area\\files.bak (host @/area/files.bak)",
       2},
      {"a missing folder", [](const TempFolder&) {},
       "missing folder (host @/area): a run would end with Path not found", 2},
      {"a read-only backup",
       [](const TempFolder& b) {
         b.write("area/files.bbs", kSorted);
         b.write("area/files.bak", kSorted);
         // The backup is made read-only after it is written. The listing is sorted and still the
         // status is 2, because a run deletes the old backup whether or not there is anything to
         // reorder.
         b.set_read_only("area/files.bak");
       },
       "a run would end with Path/File access error (1F6B:00B0) deleting c:\\area\\files.bak "
       "(host @/area/files.bak): files.bak is read-only",
       2},
      {"a folder named files.bak",
       [](const TempFolder& b) {
         b.write("area/files.bbs", kSorted);
         // A folder in the backup's place is reported at the rename, where a read-only backup is
         // reported already at the deletion before it.
         b.make_folder("area/files.bak");
       },
       "a run would end with File already exists (1F6B:00C0) renaming c:\\area\\files.bbs", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    // The area is made before the snapshot, so its own files count as the state that the check
    // must leave alone.
    row.make_area(board);
    const auto before = test::files_and_inodes(board);
    const auto result = check(board);
    std::string line = "c:\\area\\: " + row.line;
    const std::string host = std::filesystem::canonical(board.path()).string();
    for (std::size_t i; (i = line.find('@')) != std::string::npos;)
      line.replace(i, 1, host);
    // Only the start is compared, since an area where a run would fail has more after it, such as
    // the note that a run would stop there.
    EXPECT_TRUE(result.stdout_bytes.starts_with(line)) << result.stdout_bytes;
    // One line feed in all shows that a board of a single area gets no line of totals.
    EXPECT_EQ(std::count(result.stdout_bytes.begin(), result.stdout_bytes.end(), '\n'), 1);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(test::files_and_inodes(board), before) << "the check touched the board";
  }
}

// The exit status as diff and cmp have it: 0 when a run would change nothing, 1 when
// it would change a listing and fail nowhere, 2 when it would end with an error report
// somewhere or the check cannot tell. --quiet changes the lines, never the status.
// What a run cut off left in a folder goes at the next run, never at a check.
TEST(CheckE2e, ACheckLeavesWhatACutOffRunLeftAndARunRemovesIt) {
  // The listing is sorted, so the leftover file is the only thing out of the ordinary. The check
  // still gives 0: a leftover does not count as work to do.
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kSorted);
  board.write("area/.kestrune-99999-1.tmp", "half a listing");
  EXPECT_EQ(check(board).exit_code, 0);
  EXPECT_TRUE(board.exists("area/.kestrune-99999-1.tmp")) << "the check removed it";
  const auto run = test::run_binary(board.path());
  EXPECT_EQ(run.exit_code, 0);
  // The leftover is gone, and files.bak is there although nothing was out of order, as a run makes
  // a backup of a sorted listing too.
  EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
}

// The worst area decides the status, wherever it stands in the control file: a reorder (1) and a
// missing folder (2) together give 2. The rows put the trouble both before and after the work to
// pin that down.
TEST(CheckE2e, TheExitStatusSaysNothingToDoWorkToDoOrTrouble) {
  using Area = std::function<void(const TempFolder&, const std::string& folder)>;
  const Area sorted = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kSorted);
  };
  const Area unsorted = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kUnsorted);
  };
  // Nothing is written, so the control file names a folder that does not exist.
  const Area missing = [](const TempFolder&, const std::string&) {};
  const Area read_only_backup = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", kSorted);
    b.write(f + "/files.bak", kSorted);
    b.set_read_only(f + "/files.bak");
  };
  // Read is a control file in its normal state, Missing one that is never written, and Busy one
  // that the test itself holds locked while the check runs.
  enum class Control { Read, Missing, Busy };
  struct Row {
    const char* what;
    std::vector<Area> areas;  // c:\a1\, c:\a2\, ... in the control file's order
    Control control;
    int exit_code;
  };
  const std::vector<Row> rows = {
      {"every area sorted", {sorted, sorted, sorted}, Control::Read, 0},
      {"one area to reorder", {sorted, unsorted, sorted}, Control::Read, 1},
      {"every area to reorder", {unsorted, unsorted}, Control::Read, 1},
      {"a missing folder", {sorted, missing, sorted}, Control::Read, 2},
      {"a read-only files.bak", {sorted, read_only_backup}, Control::Read, 2},
      {"a reorder, then a missing folder", {unsorted, missing, sorted}, Control::Read, 2},
      {"a read-only files.bak, then a reorder", {read_only_backup, unsorted}, Control::Read, 2},
      {"no control file", {sorted}, Control::Missing, 2},
      {"a sorted board a run holds", {sorted, sorted}, Control::Busy, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    std::string control;
    // The folders and the control file's lines are made in step, counted from 1: for i = 1 the
    // folder is a2 and its line c:\a2\.
    for (std::size_t i = 0; i < row.areas.size(); ++i) {
      const std::string folder = "a" + std::to_string(i + 1);
      control += "c:\\" + folder + "\\\r\n";
      row.areas[i](board, folder);
    }
    // The area is still made when the control file is left out, so the 2 of that row can come only
    // from the missing control file.
    if (row.control != Control::Missing) board.write("opus/kestrune.ctl", control);
    // The lock belongs to this open file and lasts until it is closed, so the descriptor has to
    // stay open through both checks. For the other rows -1 says that nothing is held.
    const int held = row.control == Control::Busy
                         ? open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY)
                         : -1;
    if (row.control == Control::Busy) {
      // Without LOCK_NB the test would wait instead of failing if something else held the file.
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "as a run holds it";
    }
    // One snapshot serves both calls, as neither the plain nor the quiet check may change
    // anything.
    const auto before = test::files_and_inodes(board);
    for (const char* arguments : {"--check", "--check --quiet"}) {
      SCOPED_TRACE(arguments);
      const auto result = check(board, arguments);
      EXPECT_EQ(result.exit_code, row.exit_code) << result.stdout_bytes;
      EXPECT_EQ(result.stderr_bytes, "");
    }
    if (held >= 0) close(held);
    EXPECT_EQ(test::files_and_inodes(board), before) << "the check touched the board";
  }
}

// The listing is unsorted, so a check that did read it would give 1 and a line for c:\area\. The 2
// and the single line about the control file show that it stopped at the lock.
TEST(CheckE2e, ABoardSortedByAnotherRunIsNotRead) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kUnsorted);
  const int held = open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "as a run holds it";
  const auto busy = check(board);
  EXPECT_EQ(busy.exit_code, 2);
  EXPECT_EQ(busy.stdout_bytes,
            "c:\\opus\\kestrune.ctl: a kestrune run is sorting the board now; check again when "
            "it has ended\n");
  // The exclusive lock must go first: locks taken through two separate opens conflict even within
  // one process, and the shared one below would be refused.
  close(held);
  // Two checks at once do not hold each other off: a shared hold lets the second read.
  const int shared = open((board.path() / "opus/kestrune.ctl").c_str(), O_RDONLY);
  ASSERT_EQ(flock(shared, LOCK_SH | LOCK_NB), 0);
  // Status 1 is the ordinary answer for this listing, so the check got past the shared lock and
  // read the area.
  EXPECT_EQ(check(board).exit_code, 1);
  EXPECT_TRUE(check(board).stdout_bytes.starts_with("c:\\area\\: would reorder 2 entries"));
  close(shared);
}

// The three areas have two entries each, which makes the 6 in the total. The board is then changed
// step by step, and each later check depends on the state left by the one before.
TEST(CheckE2e, ABoardOfManyAreasSumsUpAndQuietShowsOnlyTheWork) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\\\r\nc:\\three\\\r\n");
  for (const char* area : {"one", "two", "three"})
    board.write(std::string(area) + "/files.bbs", kSorted);
  const auto sorted = check(board);
  EXPECT_EQ(sorted.exit_code, 0);
  EXPECT_EQ(sorted.stdout_bytes,
            "c:\\one\\: sorted (2 entries)\nc:\\two\\: sorted (2 entries)\n"
            "c:\\three\\: sorted (2 entries)\n"
            "c:\\opus\\kestrune.ctl: 3 areas: 3 sorted already, 0 to reorder, 0 would fail, 0 "
            "not reached; 6 entries in all\n");

  board.write("two/files.bbs", kUnsorted);
  const auto quiet = check(board, "--check --quiet");
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.stdout_bytes, "c:\\two\\: would reorder 2 entries (2 entries in all)\n");

  // What the check said is what a run then does; afterwards the check finds it sorted.
  const auto run = check(board, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(board.read("two/files.bbs"), kSorted);
  EXPECT_EQ(check(board).exit_code, 0);

  // The second item lacks its closing backslash and the listing's name is joined to it as it
  // stands, giving c:\twofiles.bbs, which does not exist. The warning goes to standard error,
  // apart from the areas' lines.
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\r\n");
  const auto warned = check(board);
  EXPECT_EQ(warned.exit_code, 2) << "c:\\twofiles.bbs: no listing";
  EXPECT_TRUE(warned.stderr_bytes.starts_with(
      "kestrune: warning: c:\\opus\\kestrune.ctl item 2 'c:\\two' does not end in \\"));

  std::filesystem::remove(board.path() / "opus/kestrune.ctl");
  const auto missing = check(board);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(missing.stdout_bytes.starts_with(
      "c:\\opus\\kestrune.ctl: a run would end with Bad file name or number (1F6B:0080)"))
      << missing.stdout_bytes;

  EXPECT_EQ(check(board, "--check --bogus").exit_code, 2);
}

// After an area where a run would end with a report, the check says that the run
// stops there, and of each later area what a run with -k would do and that a run
// without it would not reach it; the run then leaves them as they are.
TEST(CheckE2e, AfterAnAreaWhereARunWouldStopTheLaterAreasAreNotReached) {
  // The four areas are one that is sorted, one that stops a run, and then an unsorted and a sorted
  // one behind it, so both kinds of unreached area are seen.
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\gone\\\r\nc:\\three\\\r\nc:\\four\\\r\n");
  board.write("one/files.bbs", kSorted);
  board.write("three/files.bbs", kUnsorted);
  board.write("four/files.bbs", kSorted);
  const std::string host = std::filesystem::canonical(board.path()).string();
  for (const char* arguments : {"--check", "--check --quiet"}) {
    SCOPED_TRACE(arguments);
    const auto result = check(board, arguments);
    EXPECT_EQ(result.exit_code, 2);
    const std::string sorted =
        std::string(arguments) == "--check" ? "c:\\one\\: sorted (2 entries)\n" : "";
    const std::string total =
        std::string(arguments) == "--check"
            ? "c:\\four\\: sorted (2 entries); a run without -k would not "
              "reach it\nc:\\opus\\kestrune.ctl: 4 areas: 1 sorted already, 0 "
              "to reorder, 1 would fail, 2 not reached; 2 entries in all\n"
            : "";
    EXPECT_EQ(result.stdout_bytes,
              sorted + "c:\\gone\\: missing folder (host " + host +
                  "/gone): a run would end with Path not found; a run would stop here (with -k "
                  "it would go on with the areas after it)\n"
                  "c:\\three\\: would reorder 2 entries (2 entries in all); a run without -k "
                  "would not reach it\n" +
                  total);
  }
  check(board, "");
  EXPECT_EQ(board.read("three/files.bbs"), kUnsorted) << "a run reached it";

  // The last area: nothing comes after it.
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\gone\\\r\n");
  // With no area left after it, the line ends at "would stop here" and the hint about -k is
  // absent.
  EXPECT_EQ(check(board, "--check --quiet").stdout_bytes,
            "c:\\gone\\: missing folder (host " + host +
                "/gone): a run would end with Path not found; a run would stop here\n");
}

// An area on a drive that is not mapped, or on a variable that is set but empty, gets
// the hint the run's own diagnostic gives.
TEST(CheckE2e, AMissingFolderOnADriveNotMappedNamesTheSetting) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "d:\\files\\\r\n");
  // Drive C stays mapped in each call, since the control file is read from it. Only the setting of
  // drive D varies.
  const std::string c = "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";";
  // The variable is unset explicitly, so that a value in the environment of whoever runs the tests
  // cannot map the drive.
  const auto unmapped = run_in_shell(board.path(), c + "unset KESTRUNE_DRIVE_D;", "--check");
  EXPECT_EQ(unmapped.exit_code, 2);
  // No host path is given here, unlike for a missing folder on a mapped drive, as an unmapped
  // drive has none to show.
  EXPECT_EQ(unmapped.stdout_bytes,
            "d:\\files\\: missing folder: a run would end with Path not found; drive D is not "
            "mapped: set KESTRUNE_DRIVE_D to its folder, or give --drive D=DIR; a run would "
            "stop here\n");
  // A variable that is set but empty maps nothing either, but gets a hint of its own, so the
  // operator is not told to set what is already set.
  const auto empty = run_in_shell(board.path(), c + "export KESTRUNE_DRIVE_D=;", "--check");
  EXPECT_NE(empty.stdout_bytes.find("; KESTRUNE_DRIVE_D is set but empty, so there is no drive D"),
            std::string::npos)
      << empty.stdout_bytes;
  const auto run = run_in_shell(board.path(), c + "unset KESTRUNE_DRIVE_D;", "");
  EXPECT_NE(run.stderr_bytes.find("drive D is not mapped: set KESTRUNE_DRIVE_D to its folder"),
            std::string::npos)
      << "the run's own diagnostic gives the same hint: " << run.stderr_bytes;
}

// With --verbose, where each listing first stands out of order, as sort -c says it.
TEST(CheckE2e, VerboseSaysWhereTheListingFirstStandsOutOfOrder) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\late\\\r\n");
  board.write("area/files.bbs", " header\r\nALPHA.ZIP  a\r\nZETA.ZIP  z\r\n" +
                                    std::string(13, ' ') + "more\r\nBETA.ZIP  b\r\n");
  board.write("late/files.bbs", "ALPHA.ZIP  a\r\n late header\r\n");
  const auto result = check(board, "--check --verbose");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stdout_bytes,
            "c:\\area\\: would reorder 2 entries (3 entries in all)\n"
            "c:\\area\\files.bbs:5: ZETA.ZIP before BETA.ZIP\n"
            "c:\\late\\: would move 1 header line to the top (1 entry in all)\n"
            "c:\\late\\files.bbs:2: a header line after an entry, which a run moves to the top\n"
            "c:\\opus\\kestrune.ctl: 2 areas: 0 sorted already, 2 to reorder, 0 would fail, 0 "
            "not reached; 4 entries in all\n");
  EXPECT_EQ(check(board).stdout_bytes.find("files.bbs:"), std::string::npos)
      << "only with --verbose";
}

// What a run needs of the host, asked as the user the check runs as: a folder it may
// not write to, a listing it may not read, a file system mounted read-only. The check
// says the report the run would meet there, and the run then meets it.
TEST(CheckE2e, APermissionARunLacksIsTheReportItWouldMeet) {
  // Root is needed to give the files to another user and to start the program as that user. A
  // check run as root would not do, as root passes over the permission bits tested here.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a board another user runs on";
  using test::kNobody;
  struct Row {
    const char* what;
    std::function<void(const TempFolder&)> refuse;
    std::string phrase;  // in the check's line
    Address address;     // where the run then ends
  };
  const std::vector<Row> rows = {
      {"a folder the user may not write to",
       [](const TempFolder& b) {
         ASSERT_EQ(chown((b.path() / "area").c_str(), 0, 0), 0);
         // With mode 0755 and root as owner, the user can enter and list the folder but not change
         // it. Deleting a file needs write permission on its folder, not on the file, so a run
         // fails at its first change.
         ASSERT_EQ(chmod((b.path() / "area").c_str(), 0755), 0);
       },
       "(1F6B:00B0) deleting c:\\area\\files.bak (host @/area/files.bak): the folder c:\\area\\ "
       "does not let the user this check runs as write in it",
       at::DeleteBackup},
      {"a listing the user may not read",
       [](const TempFolder& b) {
         ASSERT_EQ(chown((b.path() / "area/files.bbs").c_str(), 0, 0), 0);
         // The folder still belongs to the user, so deleting the old backup and renaming the
         // listing both work. The refusal comes only when the renamed file is opened to be read,
         // which is why the report names files.bak.
         ASSERT_EQ(chmod((b.path() / "area/files.bbs").c_str(), 0600), 0);
       },
       "opening c:\\area\\files.bak (host @/area/files.bak): the user this check runs as may "
       "not read c:\\area\\files.bbs",
       at::OpenBackup},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kUnsorted);
    board.write("area/files.bak", kSorted);
    // The whole board is handed over first and the row then takes one thing back. The other way
    // round, the handover would undo the refusal.
    test::give_to(board.path(), kNobody);
    row.refuse(board);
    const auto before = test::files_and_inodes(board);
    test::StartedRun checked(board.path(), kNobody, 0, {"--check"});
    const int status = checked.wait();
    ASSERT_TRUE(WIFEXITED(status));
    // Status 126 is taken to mean that the process could not change to the other user, so the test
    // is skipped rather than failed.
    if (WEXITSTATUS(status) == 126) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 2) << checked.output();
    std::string phrase = row.phrase;
    const std::string host = std::filesystem::canonical(board.path()).string();
    for (std::size_t i; (i = phrase.find('@')) != std::string::npos;)
      phrase.replace(i, 1, host);
    EXPECT_NE(checked.output().find(phrase), std::string::npos) << checked.output();
    // The listing is unsorted, yet the check must not promise a reorder that the run could not
    // carry out.
    EXPECT_EQ(checked.output().find("would reorder"), std::string::npos);
    EXPECT_EQ(test::files_and_inodes(board), before) << "the check touched the board";

    // The run is started as the same user on the board that the check left untouched, so both meet
    // the same permissions.
    test::StartedRun ran(board.path(), kNobody);
    ran.wait();
    // The expected report is built from the row's address, less its first two bytes, and looked
    // for anywhere in the output. This ties the check's wording to the step where the run really
    // ends.
    EXPECT_NE(ran.output().find(test::report_bytes("", row.address).substr(2)), std::string::npos)
        << "the run ends elsewhere: " << test::printable(ran.output());
    EXPECT_EQ(board.read("area/files.bbs"), kUnsorted);
  }
}

TEST(CheckE2e, AFileSystemMountedReadOnlyIsTheReportARunWouldMeet) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  // The folder has to exist before a file system can be mounted on it, and the listing is written
  // after that, as the mount hides whatever the folder held.
  board.make_folder("area");
  const std::string area = (board.path() / "area").string();
  if (mount("kestrune-test", area.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  board.write("area/files.bbs", kUnsorted);
  // The result is kept instead of skipping at once, because the file system is mounted by now and
  // has to be unmounted on either path.
  const bool read_only =
      mount(nullptr, area.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  if (read_only) {
    const auto result = check(board);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.stdout_bytes.find("c:\\area\\: a run would end with"), std::string::npos);
    // There is no files.bak in this area to delete, so the rename is the first step that the
    // read-only file system refuses.
    EXPECT_NE(result.stdout_bytes.find("renaming c:\\area\\files.bbs"), std::string::npos);
    EXPECT_NE(result.stdout_bytes.find("the file system that holds c:\\area\\ is mounted "
                                       "read-only"),
              std::string::npos)
        << result.stdout_bytes;
    // With this option the run's own exit status tells of the failure, as 1, where the check uses
    // 2 for the same trouble.
    const auto ran = check(board, "--exit-status");
    EXPECT_EQ(ran.exit_code, 1) << "the run meets it too";
    EXPECT_NE(ran.stderr_bytes.find("renaming c:\\area\\files.bbs"), std::string::npos)
        << ran.stderr_bytes;
  }
  // The unmount comes before the board goes out of scope, as its folder could not be removed with
  // a file system still mounted in it. MNT_DETACH takes the mount away even if something still
  // uses it.
  umount2(area.c_str(), MNT_DETACH);
  if (!read_only) GTEST_SKIP() << "cannot mount a file system read-only here";
}

}  // namespace
}  // namespace kestrune
