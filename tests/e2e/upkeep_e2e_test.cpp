// Listing upkeep on the built program: --add-unlisted with every kind of upload (the
// entries byte for byte, sorted with the rest), hostile uploads, --prune, --all-files
// and --new-files, and what --check, --diff (applied by patch) and --audit say of them.
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/operator_support.h"
#include "listing/upload_entries.h"
#include "support/fixtures/started_run.h"
#include "support/fixtures/test_archives.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::bsdtar_archive;
using test::TempFolder;
namespace fs = std::filesystem;

// Gives the file the local date, at noon.
void set_date(const fs::path& path, int year, int month, int day) {
  // mktime reads these fields as local time; the year counts from 1900 and the month from 0, so 4
  // July 1996 goes in as 96, 6 and 4.
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  // -1 lets mktime work out whether summer time applies on that date; a fixed 0 or 1 could shift
  // the hour.
  local.tm_isdst = -1;
  const timespec when{mktime(&local), 0};
  const timespec times[2] = {when, when};
  // The two times are those of last access and last change. ASSERT_EQ returns from this helper
  // alone, so after a failure the calling test is marked failed but runs on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// "@" in the text stands for the area's prefix.
std::string at_area(std::string text) {
  // The inserted prefix holds no "@" itself, so the search from the start comes to an end. An
  // expected text that needs a real "@" cannot go through here.
  for (std::size_t i; (i = text.find('@')) != std::string::npos;)
    text.replace(i, 1, "c:\\area\\");
  return text;
}

// An entry in the columns of kListing's: the size ends in column 18, the date begins in
// column 20 and the description in 30; its continuation lines are indented by 31.
std::string entry(const std::string& name, std::size_t size, const std::string& date,
                  const std::vector<std::string>& description) {
  std::string line = name;
  const std::string digits = std::to_string(size);
  // Pads so that the last digit is the 18th character: OLD.ZIP with 1234 is filled up to 14
  // characters, then takes 4 digits. A name too long for that still gets one space before the
  // size.
  line.resize(std::max(18 - digits.size(), line.size() + 1), ' ');
  line += digits;
  // The date follows 20 characters, or two spaces after the size when a long name has pushed it
  // further right; the description is placed in the same way after 30.
  line.resize(std::max<std::size_t>(20, line.size() + 2), ' ');
  line += date;
  line.resize(std::max<std::size_t>(30, line.size() + 2), ' ');
  // An empty description stands for an upload from which no text was taken, so its entry must show
  // the program's placeholder.
  line += description.empty() ? std::string(kPlaceholderDescription) : description.front();
  for (std::size_t i = 1; i < description.size(); ++i)
    line += "\r\n" + std::string(31, ' ') + description[i];
  return line + "\r\n";
}

// The first line starts with a space and so is a header, which stays on top. The line indented by
// 31 belongs to OLD.ZIP and must move with it when entries are sorted around it.
const std::string kListing =
    " Uploads, checked and not\r\nOLD.ZIP       1234  03-04-95  An old file\r\n" +
    std::string(31, ' ') + "its second line\r\n";

// A board of one area, c:\area\, whose listing is kListing, with OLD.ZIP beside it.
struct Area {
  // OLD.ZIP holds 3 bytes although its entry says 1234. The tests expect that entry back
  // unchanged, so they also show that an upkeep run does not refresh the size or date of a file
  // already listed.
  Area() {
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    board.write("area/OLD.ZIP", "old");
  }
  // An upload of these bytes, dated 4 July 1996.
  std::size_t upload(const std::string& name, const std::string& bytes) {
    board.write("area/" + name, bytes);
    // The date is set after the write, because writing would set the time of last change to now.
    // The fixed date is what makes the date column of the new entry predictable.
    set_date(board.path() / "area" / name, 1996, 7, 4);
    // The size goes back to the caller for the expected entry, since the length of a freshly made
    // archive is not known beforehand.
    return bytes.size();
  }
  TempFolder board;
};

// Fixture for the tests whose expected bytes depend on reading archives. Tests that hold in a
// build without libarchive use the plain suite UpkeepE2eAnyBuild instead, so they are not skipped
// there.
class UpkeepE2e : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KESTRUNE_ARCHIVES
    // A skip in SetUp keeps the test body from running, so no test of this fixture gets as far as
    // its archives.
    GTEST_SKIP() << "built without libarchive: the descriptions are not read";
#endif
  }
};

// Puts archives of several formats, a plain text file and three things that must not be listed
// into one area, then compares the whole listing, the messages and the backup byte for byte. A
// second run shows that the result is stable.
TEST_F(UpkeepE2e, AddUnlistedTakesEachUploadsDescriptionAndSortsItWithTheRest) {
  Area area;
  // Tries the clean-up of a description: bytes above 0x7F and leading spaces stay, the tab becomes
  // a space, and the empty line, the \x07, the trailing spaces and the final \x1A go. A hex escape
  // takes in every hex digit after it, so mind the character that follows one when editing.
  const std::string cp437_diz =
      "\xC9\xCD\xBB TOOL 1.0 \xC9\xCD\xBB\r\nA tool\tfor all.\r\n\r\n"
      "  Indented \x07line.  \r\n\x1A";
  const auto tool = area.upload(
      "TOOL.ZIP", bsdtar_archive({{"TOOL.EXE", "MZ"}, {"FILE_ID.DIZ", cp437_diz}}, "--format zip"));
  // This archive holds no description file, so its entry gets the placeholder; that is no fault
  // and brings no warning.
  const auto game = area.upload("GAME.7Z", bsdtar_archive({{"GAME.EXE", "MZ"}}, "--format 7zip"));
  // The description file has a lower-case name here and must be found all the same, inside a
  // compressed tar.
  const auto docs = area.upload(
      "DOCS.TGZ", bsdtar_archive({{"file_id.diz", "Docs for all."}}, "--format ustar --gzip"));
  // DESC.SDI serves as the description file when there is no FILE_ID.DIZ.
  const auto oldie = area.upload(
      "OLDIE.LZH", test::lha_archive({{"OLDIE.COM", "\xCD\x20"}, {"DESC.SDI", "From old days"}}));
  // Not an archive at all: it is listed with the placeholder, again without a warning.
  const auto readme = area.upload("README.TXT", "Read me first.\r\n");
  // This name does not fit 8.3, the next one begins with a dot, and SUB is a folder. None of the
  // three may appear in the listing or in the messages.
  area.upload("a long name.zip", "no 8.3 name");
  area.upload(".hidden.zip", "hidden");
  area.board.make_folder("area/SUB");

  const auto run = test::run_on_board(area.board, "--add-unlisted");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  // The whole of stderr is compared, so a stray warning about any upload fails here too. The lines
  // come in name order, not in the order the files were made.
  EXPECT_EQ(run.stderr_bytes, at_area("kestrune: @files.bbs: DOCS.TGZ added: no entry named it\n"
                                      "kestrune: @files.bbs: GAME.7Z added: no entry named it\n"
                                      "kestrune: @files.bbs: OLDIE.LZH added: no entry named it\n"
                                      "kestrune: @files.bbs: README.TXT added: no entry named it\n"
                                      "kestrune: @files.bbs: TOOL.ZIP added: no entry named it\n"));
  const std::string date = "07-04-96";
  // OLD.ZIP comes before OLDIE.LZH because "." sorts before "I". Its second line stays below it
  // although new entries now stand on both sides.
  EXPECT_EQ(
      area.board.read("area/files.bbs"),
      " Uploads, checked and not\r\n" + entry("DOCS.TGZ", docs, date, {"Docs for all."}) +
          entry("GAME.7Z", game, date, {}) + "OLD.ZIP       1234  03-04-95  An old file\r\n" +
          std::string(31, ' ') + "its second line\r\n" +
          entry("OLDIE.LZH", oldie, date, {"From old days"}) +
          entry("README.TXT", readme, date, {}) +
          entry("TOOL.ZIP", tool, date,
                {"\xC9\xCD\xBB TOOL 1.0 \xC9\xCD\xBB", "A tool for all.", "  Indented line."}))
      << test::printable(area.board.read("area/files.bbs"));
  EXPECT_EQ(area.board.read("area/files.bak"), kListing) << "the backup is the listing as it was";

  // The next run finds every file listed.
  const auto again = test::run_on_board(area.board, "--add-unlisted");
  EXPECT_EQ(again.stderr_bytes, "");
  // The backup now holds the listing the first run wrote. Had the second run left files.bak alone,
  // it would still be kListing and differ.
  EXPECT_EQ(area.board.read("area/files.bbs"), area.board.read("area/files.bak"));
}

// Each upload spoils the reading of its description in another way, and the run must still end
// with 0, list them all with the placeholder and give the reason for each.
TEST_F(UpkeepE2e, HostileUploadsNeverStopTheRunAndGetThePlaceholderAndAWarning) {
  Area area;
  const std::string diz = "Nice tool\r\n";
  // Whole archive from which SHORT.ZIP is cut below. Half of it lacks the end, where a zip keeps
  // its central directory.
  const std::string zip =
      bsdtar_archive({{"BIG.DAT", std::string(40'000, 'x')}, {"FILE_ID.DIZ", diz}}, "--format zip");
  // One bad upload and the start of the reason expected in its warning. Where the text ends in a
  // colon, the detail after it is left unchecked.
  struct Upload {
    std::string name;
    std::string bytes;
    std::string problem;
  };
  // A FILE_ID.DIZ of a gigabyte of zeros, in an archive of a megabyte.
  TempFolder work;
  // truncate makes a sparse file, so the gigabyte takes hardly any disk space. The steps are
  // joined by &&, so one that fails shows in the exit status. The separate folder keeps
  // FILE_ID.DIZ out of the area.
  const std::string make_bomb =
      "cd " + test::shell_quoted(work.path().string()) +
      " && truncate -s 1G FILE_ID.DIZ && bsdtar -cf bomb.zip --format zip "
      "FILE_ID.DIZ && rm FILE_ID.DIZ";
  ASSERT_EQ(std::system(make_bomb.c_str()), 0);
  // Keep the rows in name order: the expected listing and the search for the warnings both walk
  // them as they stand. CUT.TAR ends after 20,000 bytes, within the 40,000 of BIG.DAT, so its
  // FILE_ID.DIZ is never reached. HUGE.ZIP is over the limit by a single byte.
  const std::vector<Upload> uploads = {
      {"BOMB.ZIP", work.read("bomb.zip"), "FILE_ID.DIZ in it is larger than 16384 bytes"},
      {"CLIMB.ZIP", bsdtar_archive({{"../FILE_ID.DIZ", diz}}, "--format zip"),
       "it names its description ../FILE_ID.DIZ, outside the archive"},
      {"CUT.TAR",
       bsdtar_archive({{"BIG.DAT", std::string(40'000, 'x')}, {"FILE_ID.DIZ", diz}},
                      "--format ustar")
           .substr(0, 20'000),
       "it is damaged: "},
      {"HUGE.ZIP",
       bsdtar_archive({{"FILE_ID.DIZ", std::string(kMaxDescriptionFileBytes + 1, 'D')}},
                      "--format zip"),
       "FILE_ID.DIZ in it is larger than 16384 bytes"},
      {"LOCKED.ZIP",
       bsdtar_archive({{"FILE_ID.DIZ", diz}},
                      "--format zip --options zip:encryption=zipcrypt --passphrase secret"),
       "FILE_ID.DIZ in it is encrypted"},
      {"SHORT.ZIP", zip.substr(0, zip.size() / 2), "FILE_ID.DIZ in it cannot be read: "},
  };
  std::string listing = " Uploads, checked and not\r\n";
  std::string warnings;
  std::string added;
  for (const Upload& upload : uploads) {
    const auto size = area.upload(upload.name, upload.bytes);
    listing += entry(upload.name, size, "07-04-96", {});
    // The old entry sorts between LOCKED.ZIP and SHORT.ZIP, so it is put in right after
    // LOCKED.ZIP. A new row between L and O would need this name changed.
    if (upload.name == "LOCKED.ZIP") {
      listing += "OLD.ZIP       1234  03-04-95  An old file\r\n" + std::string(31, ' ') +
                 "its second line\r\n";
    }
    warnings += at_area("kestrune: warning: @" + upload.name +
                        ": no description is taken from it (" + upload.problem);
    added += at_area("kestrune: @files.bbs: " + upload.name + " added: no entry named it\n");
  }
  // The steady clock is not moved by changes to the system time. The limit catches a run that
  // gives the right listing but only after unpacking far too much.
  const auto start = std::chrono::steady_clock::now();
  const auto run = test::run_on_board(area.board, "--add-unlisted");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(area.board.read("area/files.bbs"), listing)
      << test::printable(area.board.read("area/files.bbs"));
  // Each upload's warning, then the lines of the added entries once the area is done.
  std::size_t at = 0;
  // Each search starts where the last warning ended, so the warnings must also come in the order
  // of the rows.
  for (const Upload& upload : uploads) {
    SCOPED_TRACE(upload.name);
    const std::string start_of_line =
        at_area("kestrune: warning: @" + upload.name + ": no description is taken from it (");
    const std::size_t found = run.stderr_bytes.find(start_of_line, at);
    // Must be fatal: with npos, the substr below would throw instead of reporting the failure.
    ASSERT_NE(found, std::string::npos) << run.stderr_bytes;
    const std::size_t end = run.stderr_bytes.find('\n', found);
    const std::string line = run.stderr_bytes.substr(found, end - found);
    EXPECT_NE(line.find(upload.problem), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("; its entry gets the placeholder description")) << line;
    at = end;
  }
  // The added lines must form the very end of stderr, in one piece, so no warning may come between
  // or after them.
  EXPECT_TRUE(run.stderr_bytes.ends_with(added)) << run.stderr_bytes;
}

// Three areas show the three cases: files really gone, a folder with no files, and names that
// differ from the files only in case.
TEST(UpkeepE2eAnyBuild, PruneLeavesOutTheEntriesWhoseFileIsGoneAndNamesEach) {
  const std::string more(31, ' ');
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\cdrom\\\r\nc:\\lower\\\r\n");
  const std::string listing = " Area one\r\nGONE.ZIP   10  01-01-95  gone\r\n" + more +
                              "gone too\r\nA.ZIP   10  01-01-95  here\r\n" + more +
                              "here too\r\nGONE.ZIP   10  01-01-95  listed twice\r\n"
                              "a.zip   10  01-01-95  here again\r\n\tno name\r\n";
  board.write("area/files.bbs", listing);
  // This one file vouches for both A.ZIP and a.zip, as names are matched without regard to case.
  board.write("area/a.zip", "a");
  // Apart from files.bbs the folder is empty. Pruning would wipe out the whole area, so the run
  // keeps both entries and warns instead.
  board.write("cdrom/files.bbs", "CD1.ZIP  one\r\nCD2.ZIP  two\r\n");
  board.write("lower/files.bbs", "MIXED.ZIP  m\r\nUPPER.ZIP  u\r\n");
  board.write("lower/Mixed.Zip", "m");
  board.write("lower/upper.zip", "u");

  const auto run = test::run_on_board(board, "--prune");
  EXPECT_EQ(run.exit_code, 0);
  // The line that starts with a tab names no file, so it joins the header lines on top. A.ZIP and
  // a.zip count as equal in the sort and keep their order.
  EXPECT_EQ(board.read("area/files.bbs"),
            " Area one\r\n\tno name\r\nA.ZIP   10  01-01-95  here\r\n" + more +
                "here too\r\na.zip   10  01-01-95  here again\r\n");
  EXPECT_EQ(board.read("area/files.bak"), listing) << "the backup keeps every line";
  EXPECT_EQ(board.read("cdrom/files.bbs"), "CD1.ZIP  one\r\nCD2.ZIP  two\r\n");
  EXPECT_EQ(board.read("lower/files.bbs"), "MIXED.ZIP  m\r\nUPPER.ZIP  u\r\n");
  EXPECT_EQ(run.stderr_bytes,
            "kestrune: c:\\area\\files.bbs:2: GONE.ZIP left out: no such file is in c:\\area\\\n"
            "kestrune: c:\\area\\files.bbs:6: GONE.ZIP left out: no such file is in c:\\area\\\n"
            "kestrune: warning: c:\\cdrom\\files.bbs: c:\\cdrom\\ holds no file at all, so none of "
            "its 2 entries without their file is left out (is a CD-ROM not mounted, a folder "
            "moved?)\n");
}

// Adding and pruning are separate choices: without --prune the entry of a missing file stays,
// along with its continuation line, and is not mentioned.
TEST(UpkeepE2eAnyBuild, AddUnlistedAloneKeepsTheEntriesWithoutTheirFile) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", "GONE.ZIP  g\r\n" + std::string(13, ' ') + "more\r\nA.ZIP  a\r\n");
  board.write("area/A.ZIP", "a");
  board.write("area/NEW.TXT", "new");
  const auto run = test::run_on_board(board, "--add-unlisted");
  EXPECT_EQ(run.exit_code, 0);
  // The entries of this listing have no size or date, and the new one has none either, only two
  // spaces before the placeholder.
  EXPECT_EQ(board.read("area/files.bbs"), "A.ZIP  a\r\nGONE.ZIP  g\r\n" + std::string(13, ' ') +
                                              "more\r\nNEW.TXT  " +
                                              std::string(kPlaceholderDescription) + "\r\n");
  EXPECT_EQ(run.stderr_bytes, "kestrune: c:\\area\\files.bbs: NEW.TXT added: no entry named it\n");
}

// Writes the file list in full, then with --new-files=7, and reads the counts from --check. The
// runs build on each other: the first one already sorts the areas, which is why --check later
// finds them all sorted.
TEST(UpkeepE2eAnyBuild, TheFileListHoldsEveryAreaAndWithNewFilesOnlyTheNewEntries) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\none\\\r\nc:\\two\\\r\n");
  board.write("one/files.bbs", "OLD.ZIP  old\r\n head\r\nNEW.ZIP  new\r\n" + std::string(13, ' ') +
                                   "and more\r\nGONE.ZIP  gone\r\n");
  board.write("one/OLD.ZIP", "o");
  board.write("one/NEW.ZIP", "n");
  board.write("none/files.bbs", "STALE.ZIP  stale\r\n");
  board.write("none/STALE.ZIP", "s");
  board.write("two/files.bbs", " Two\r\nFRESH.ZIP  fresh\r\n");
  board.write("two/FRESH.ZIP", "f");
  const auto now = time(nullptr);
  tm today{};
  localtime_r(&now, &today);
  // The day may drop to zero or below, and mktime turns that into a real date: 3 March less 30
  // days goes in as day -27 and comes out in early February or late January. Noon keeps a change
  // of summer time from moving the date.
  const auto days_ago = [&](const std::string& file, int days) {
    tm then = today;
    then.tm_mday -= days;
    then.tm_hour = 12;
    then.tm_isdst = -1;
    mktime(&then);
    set_date(board.path() / file, then.tm_year + 1900, then.tm_mon + 1, then.tm_mday);
  };
  // The ages lie around the limit of 7 days: 7 still counts as new, 8 no longer does.
  days_ago("one/OLD.ZIP", 30);
  days_ago("one/NEW.ZIP", 7);
  days_ago("none/STALE.ZIP", 8);
  days_ago("two/FRESH.ZIP", 0);

  // The folder lists does not exist yet, so this run cannot write the file. It still sorts all the
  // areas and ends with 0; its report is checked further down.
  const auto all = test::run_on_board(board, "'--all-files=c:\\lists\\allfiles.txt'");
  EXPECT_EQ(all.exit_code, 0) << all.stdout_bytes;
  board.make_folder("lists");
  const auto listed = test::run_on_board(board, "'--all-files=c:\\lists\\allfiles.txt'");
  EXPECT_EQ(listed.exit_code, 0);
  // The areas come in the order of the control file, each under its own heading line. GONE.ZIP is
  // included although it has no file.
  EXPECT_EQ(board.read("lists/allfiles.txt"),
            " Files of c:\\one\\\r\n head\r\nGONE.ZIP  gone\r\nNEW.ZIP  new\r\n" +
                std::string(13, ' ') +
                "and more\r\nOLD.ZIP  old\r\n Files of c:\\none\\\r\nSTALE.ZIP  stale\r\n"
                " Files of c:\\two\\\r\n Two\r\nFRESH.ZIP  fresh\r\n");
  const auto fresh = test::run_on_board(board,
                                        "'--all-files=c:\\lists\\allfiles.txt'"
                                        " --new-files=7");
  EXPECT_EQ(fresh.exit_code, 0);
  EXPECT_EQ(board.read("lists/allfiles.txt"),
            " Files of c:\\one\\\r\n head\r\nNEW.ZIP  new\r\n" + std::string(13, ' ') +
                "and more\r\n Files of c:\\two\\\r\n Two\r\nFRESH.ZIP  fresh\r\n");
  // Without a folder for it, the run ends with its report there, after every area.
  EXPECT_NE(
      all.stdout_bytes.find("Path not found in line 0 of module KESTRUNE at address 1F6B:0184"),
      std::string::npos)
      << test::printable(all.stdout_bytes);
  EXPECT_NE(all.stderr_bytes.find("(1F6B:0184) writing the file list"), std::string::npos)
      << all.stderr_bytes;

  const auto check = test::run_on_board(board,
                                        "--check '--all-files=c:\\lists\\allfiles.txt' "
                                        "--new-files=7");
  // The entry counts cover the whole listings, 3 + 1 + 1 = 5, while the file list counts follow
  // --new-files.
  EXPECT_EQ(check.stdout_bytes,
            "c:\\one\\: sorted (3 entries); 1 entry in the file list\n"
            "c:\\none\\: sorted (1 entry); 0 entries in the file list\n"
            "c:\\two\\: sorted (1 entry); 1 entry in the file list\n"
            "c:\\opus\\kestrune.ctl: 3 areas: 3 sorted already, 0 to reorder, 0 would fail, 0 not "
            "reached; 5 entries in all\n");
}

// Kills runs at several moments and accepts just two outcomes, the old file list untouched or the
// new one complete. Each round ends with a full run to show that the board is still usable.
TEST(UpkeepE2eAnyBuild, AFileListKilledWhileItIsWrittenIsTheOldOneOrTheNewOneWhole) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\a\\\r\nc:\\b\\\r\n");
  std::string listing;
  // The names sort as text, so F9999.ZIP comes last of F0 to F59999, and the check of the list's
  // end relies on that. A count of 100,000 would make F99999.ZIP the last.
  for (int i = 0; i < 60'000; ++i)
    listing += "F" + std::to_string(i) + ".ZIP  file number " + std::to_string(i) + "\r\n";
  board.write("a/files.bbs", listing);
  board.write("b/files.bbs", listing);
  const std::string old_list = " the list of last night\r\n";
  // Where a kill falls depends on the machine, so the delays are spread out and no single one has
  // to hit the writing.
  for (int delay_ms : {5, 20, 40, 60, 80, 120}) {
    SCOPED_TRACE(delay_ms);
    // Put back in every round, because the full run at the end of the last round replaced it.
    board.write("allfiles.txt", old_list);
    test::StartedRun run(board.path(), 0, 0, {"--all-files=c:\\allfiles.txt"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    run.kill_now();
    run.wait();
    const std::string list = board.read("allfiles.txt");
    if (list != old_list) {
      EXPECT_TRUE(list.starts_with(" Files of c:\\a\\\r\n")) << list.substr(0, 100);
      EXPECT_TRUE(list.ends_with("F9999.ZIP  file number 9999\r\n")) << "cut short";
      EXPECT_EQ(list.size(), 2 * (listing.size() + 17)) << "not whole";
    }
    // A run afterwards sorts the board and writes the list whole.
    EXPECT_EQ(test::run_on_board(board, "'--all-files=c:\\allfiles.txt'").exit_code, 0);
    EXPECT_EQ(board.read("allfiles.txt").size(), 2 * (board.read("a/files.bbs").size() + 17));
  }
}

// Takes a diff of the board, applies it with patch to a copy, then does the real run on the board
// itself. Both must end with the same bytes in every listing the diff names.
TEST_F(UpkeepE2e, ADiffAppliedByPatchIsWhatTheRunThenWrites) {
  TempFolder board;
  fs::copy(fs::path(KESTRUNE_SOURCE_DIR) / "examples/board", board.path(),
           fs::copy_options::recursive);
  const std::string diz = "A new utility\r\nFor every board.\r\n";
  board.write("bbs/utils/NEWUTIL.ZIP", bsdtar_archive({{"FILE_ID.DIZ", diz}}, "--format zip"));
  board.write("bbs/utils/LIST90.ZIP", bsdtar_archive({{"LIST.COM", "MZ"}}, "--format zip"));
  // The name says zip but the content is 7zip, so the format has to be told from the bytes.
  board.write("bbs/games/TETRIS.ZIP", bsdtar_archive({{"FILE_ID.DIZ", "Tetris"}}, "--format 7zip"));
  board.write("bbs/games/DOOM2.ZIP", "not an archive at all");
  // With the inodes in the snapshot, a file replaced by an identical one would show as well.
  const auto before = test::files_and_inodes(board);
  const auto diff = test::run_on_board(board, "--diff --add-unlisted --prune");
  // Here 1 means that there are differences, not that the run failed.
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(test::files_and_inodes(board), before) << "the diff touched the board";
  EXPECT_NE(diff.stderr_bytes.find("c:\\bbs\\utils\\: would add 1 entry (unlisted files), prune 5 "
                                   "entries (no file) and move 1 header line to the top"),
            std::string::npos)
      << diff.stderr_bytes;
  // Without any file in the folder the entries are kept, but they are still put in order.
  EXPECT_NE(
      diff.stderr_bytes.find("c:\\bbs\\comms\\: would reorder 3 entries (4 entries in all); "
                             "the folder holds no file, so --prune leaves 4 entries in place"),
      std::string::npos)
      << diff.stderr_bytes;

  // The board's diff, applied in a copy of drive C's folder in one go.
  TempFolder patched;
  // The copy must be made before the run below changes the board, or the diff would no longer fit.
  fs::copy(board.path(), patched.path(), fs::copy_options::recursive);
  const std::string& text = diff.stdout_bytes;
  std::vector<std::string> areas;  // the files it names, as "+++ b/bbs/utils/files.bbs"
  for (std::size_t at = text.find("+++ b/"); at != std::string::npos;
       at = text.find("+++ b/", at + 1)) {
    // Skips the 6 characters of the marker and stops at the line end: a line of 25 characters
    // gives the 19 of bbs/utils/files.bbs.
    areas.push_back(text.substr(at + 6, text.find('\n', at) - at - 6));
  }
  TempFolder scratch;
  scratch.write("board.diff", text);
  // -p1 removes the leading b/ from the paths, --binary keeps the CR of each line end, and --batch
  // stops patch from waiting for an answer.
  const std::string command = "cd " + test::shell_quoted(patched.path().string()) +
                              " && patch -p1 --binary --batch --quiet < " +
                              test::shell_quoted((scratch.path() / "board.diff").string());
  EXPECT_EQ(std::system(command.c_str()), 0) << text;
  // The areas come in the order of the run, and the listing of the third is named in capitals, as
  // it is on disk.
  EXPECT_EQ(areas, (std::vector<std::string>{"bbs/utils/files.bbs", "bbs/games/files.bbs",
                                             "bbs/comms/FILES.BBS"}));
  const auto run = test::run_on_board(board, "--add-unlisted --prune");
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& listing : areas) {
    SCOPED_TRACE(listing);
    EXPECT_EQ(patched.read(listing), board.read(listing)) << "patch does not give the run's bytes";
  }
  // Equal bytes alone could also mean that both lack the entry, so this looks for the two lines of
  // the new description itself.
  EXPECT_NE(board.read("bbs/utils/files.bbs")
                .find("A new utility\r\n" + std::string(31, ' ') + "For every board.\r\n"),
            std::string::npos);
}

// The audit changes nothing itself, but with the upkeep options given it adds to each finding what
// they would do about it.
TEST(UpkeepE2eAnyBuild, TheAuditSaysWhichFindingsTheUpkeepSettles) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\empty\\\r\n");
  board.write("area/files.bbs", "A.ZIP  a\r\nGONE.ZIP  g\r\nA.ZIP  again\r\nGONE.ZIP  twice\r\n");
  board.write("area/A.ZIP", "a");
  board.write("area/NEW.ZIP", "n");
  board.write("empty/files.bbs", "CD.ZIP  on a CD\r\n");
  const auto audit = test::run_on_board(board, "--audit --add-unlisted --prune");
  EXPECT_EQ(audit.exit_code, 1);
  EXPECT_EQ(audit.stdout_bytes,
            "c:\\area\\files.bbs:2: GONE.ZIP is listed, but no such file is in c:\\area\\; "
            "--prune leaves it out\n"
            "c:\\area\\files.bbs:3: A.ZIP is listed again (first on line 1)\n"
            "c:\\area\\files.bbs:4: GONE.ZIP is listed again (first on line 2); --prune leaves it "
            "out\n"
            "c:\\area\\: NEW.ZIP is in the folder, but no entry names it; --add-unlisted adds an "
            "entry for it\n"
            "c:\\area\\: 1 entry without its file, 1 file without an entry, 2 names listed twice; "
            "--add-unlisted and --prune would settle 3 of them\n"
            "c:\\empty\\files.bbs:1: CD.ZIP is listed, but no such file is in c:\\empty\\; --prune "
            "keeps it: the folder holds no file at all\n"
            "c:\\empty\\: 1 entry without its file; --add-unlisted and --prune would settle 0 of "
            "them\n"
            "c:\\opus\\kestrune.ctl: 2 areas, 5 entries: 0 with every entry's file and every "
            "file's entry; 2 entries without their file, 1 file without an entry, 2 names listed "
            "twice\n");
  // Without the upkeep options the same findings must come without advice about --prune.
  const auto plain = test::run_on_board(board, "--audit");
  EXPECT_EQ(plain.stdout_bytes.find("--prune"), std::string::npos) << plain.stdout_bytes;
}

}  // namespace
}  // namespace kestrune
