// The built program on boards that a careless sysop, a script or a hostile user with
// write access to an area folder can make: special files where listings belong,
// symbolic links, names that differ only in case, a file mounted onto a listing,
// wildcards in an area prefix.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::report_bytes;
using test::run_binary;
using test::TempFolder;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string kListing = "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
const std::string kSorted = "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n";

// Every file of the board with its bytes, and what each other entry is.
std::map<std::string, std::string> snapshot(const TempFolder& board) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(board.path())) {
    const std::string rel = fs::relative(e.path(), board.path()).string();
    if (e.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_fifo()) {
      out[rel] = "fifo";
    } else if (e.is_regular_file()) {
      out[rel] = board.read(rel);
    } else if (e.is_directory()) {
      out[rel] = "folder";
    }
  }
  return out;
}

// Runs the program on the board; the run ends without a report.
void run_without_report(const TempFolder& board) {
  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_bytes.find(" in line 0 of module"), std::string::npos)
      << printable(result.stdout_bytes);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HostileBoard, SpecialFilesEndTheRunAtOnceAndTouchNothing) {
  enum class Special { Fifo, LinkToZero };
  struct Row {
    const char* what;
    std::string name;  // where in the odd area the special file stands
    bool listing;      // the odd area also has a regular files.bbs
    std::string message;
    Address address;
  };
  const std::vector<Row> rows = {
      {"as the listing", "odd/files.bbs", false, "Path/File access error", at::OpenBackup},
      {"as the backup, no listing", "odd/files.bak", false, "Path/File access error",
       at::OpenBackup},
      {"as the backup beside a listing", "odd/files.bak", true, "File already exists",
       at::RenameListing},
      {"as the control file", "opus/kestrune.ctl", false, "Path/File access error",
       at::OpenControlFile},
  };
  for (const Row& row : rows) {
    for (const Special special : {Special::Fifo, Special::LinkToZero}) {
      SCOPED_TRACE(std::string(row.what) + (special == Special::Fifo ? ", a FIFO" : ", /dev/zero"));
      TempFolder board;
      board.make_folder("odd");
      board.make_folder("opus");
      if (row.name != "opus/kestrune.ctl") {
        board.write("opus/kestrune.ctl", "c:\\first\\\r\nc:\\odd\\\r\nc:\\last\\\r\n");
      }
      board.write("first/files.bbs", kListing);
      board.write("last/files.bbs", kListing);
      if (row.listing) board.write("odd/files.bbs", kListing);
      const fs::path special_path = board.path() / row.name;
      if (special == Special::Fifo) {
        ASSERT_EQ(mkfifo(special_path.c_str(), 0644), 0);
      } else {
        fs::create_symlink("/dev/zero", special_path);
      }
      const auto before = snapshot(board);

      const auto result = run_binary(board.path());
      ASSERT_FALSE(result.timed_out) << "the run hung";
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_TRUE(ends_with(result.stdout_bytes, report_bytes(row.message, row.address)))
          << printable(result.stdout_bytes);
      auto after = snapshot(board);
      if (row.address != at::OpenControlFile) {
        // The area before it was sorted; nothing else changed.
        EXPECT_EQ(after["first/files.bbs"], kSorted);
        EXPECT_EQ(after["first/files.bak"], kListing);
        after.erase("first/files.bak");
        after["first/files.bbs"] = kListing;
      }
      EXPECT_EQ(after, before);
    }
  }
}

TEST(HostileBoard, ASymbolicLinkIsNeverWrittenThrough) {
  TempFolder outside;
  outside.write("secret.txt", "not a listing\r\n");
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.make_folder("area");
  fs::create_symlink(outside.path() / "secret.txt", board.path() / "area/files.bbs");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    run_without_report(board);
    EXPECT_EQ(outside.read("secret.txt"), "not a listing\r\n");
  }
  // The sysop's link was read once, then the area got a listing of its own.
  EXPECT_EQ(board.list("area"), (Names{"files.bak", "files.bbs"}));
  EXPECT_EQ(board.read("area/files.bbs"), "not a listing\r\n");
  EXPECT_FALSE(fs::is_symlink(board.path() / "area/files.bak"));
}

// Runs the program on the board, which it refuses to touch at the area's deletion,
// with a line on standard error that begins so; the diagnostic line after the report
// points back to it rather than guessing at another cause.
void expect_refused_untouched(const TempFolder& board, const std::string& line_begins) {
  const auto before = snapshot(board);
  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(
      ends_with(result.stdout_bytes, report_bytes("Path/File access error", at::DeleteBackup)))
      << printable(result.stdout_bytes);
  EXPECT_EQ(result.stderr_bytes.rfind(line_begins, 0), 0u) << result.stderr_bytes;
  EXPECT_TRUE(ends_with(result.stderr_bytes, ": the line above says why, and what to do\n"))
      << result.stderr_bytes;
  EXPECT_EQ(snapshot(board), before);
}

TEST(HostileBoard, NamesThatDifferOnlyInCaseAreRefusedBeforeAnythingIsTouched) {
  TempFolder outside;
  outside.write("elsewhere.bbs", kListing);
  const std::string other = "OTHER.ZIP  the second listing\r\nANOTHER.ZIP  of the twins\r\n";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes or "-> target"
    std::string line;
  };
  const std::string listing_twins =
      "kestrune: error: c:\\area\\files.bbs names 2 files that differ only in letter case "
      "(FILES.BBS, files.bbs)";
  const std::vector<Row> rows = {
      {"two regular listings", {{"FILES.BBS", other}, {"files.bbs", kListing}}, listing_twins},
      {"a listing and a link to one elsewhere",
       {{"FILES.BBS", kListing},
        {"files.bbs", "-> " + (outside.path() / "elsewhere.bbs").string()}},
       listing_twins},
      {"two backups beside the listing",
       {{"files.bbs", kListing}, {"files.bak", kListing}, {"Files.Bak", other}},
       "kestrune: error: c:\\area\\files.bak names 2 files that differ only in letter case "
       "(Files.Bak, files.bak)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\first\\\r\nc:\\area\\\r\nc:\\last\\\r\n");
    board.write("first/files.bbs", kSorted);
    board.write("first/files.bak", kSorted);
    board.make_folder("area");
    board.write("last/files.bbs", kListing);
    for (const auto& [name, bytes] : row.files) {
      if (bytes.rfind("-> ", 0) == 0) {
        fs::create_symlink(bytes.substr(3), board.path() / "area" / name);
      } else {
        board.write("area/" + name, bytes);
      }
    }
    expect_refused_untouched(board, row.line);
  }
}

TEST(HostileBoard, ADanglingLinkIsNoTwin) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kListing);
  fs::create_symlink(board.path() / "nowhere", board.path() / "area/FILES.BBS");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    run_without_report(board);
  }
  EXPECT_EQ(board.read("area/files.bbs"), kSorted);
  EXPECT_EQ(board.read("area/files.bak"), kSorted);
  EXPECT_TRUE(fs::is_symlink(board.path() / "area/FILES.BBS"));
}

TEST(HostileBoard, AListingThatLinksToItsOwnBackupIsLeftAsItIs) {
  struct Row {
    const char* what;
    std::string backup;  // the backup's host name
    std::string target;  // what the listing's link says
  };
  const std::vector<Row> rows = {
      {"files.bbs -> files.bak", "files.bak", "files.bak"},
      {"files.bbs -> FILES.BAK", "FILES.BAK", "FILES.BAK"},
      {"files.bbs -> ./files.bak", "files.bak", "./files.bak"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/" + row.backup, kListing);
    fs::create_symlink(row.target, board.path() / "area/files.bbs");
    expect_refused_untouched(
        board, "kestrune: error: c:\\area\\files.bbs is a symbolic link to c:\\area\\files.bak");
  }
  // The other way round deletes only the link: the listing is sorted as usual.
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kListing);
  fs::create_symlink("files.bbs", board.path() / "area/files.bak");
  run_without_report(board);
  EXPECT_EQ(board.read("area/files.bbs"), kSorted);
  EXPECT_EQ(board.read("area/files.bak"), kListing);
  EXPECT_FALSE(fs::is_symlink(board.path() / "area/files.bak"));
}

// A backup bind-mounted onto the listing shows the backup's file under the listing's
// name: deleting the backup would take what the listing shows.
TEST(HostileBoard, AListingThatIsAMountPointIsLeftAsItIs) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bak", kListing);
  board.write("area/files.bbs", "");
  const fs::path bbs = board.path() / "area/files.bbs";
  if (mount((board.path() / "area/files.bak").c_str(), bbs.c_str(), nullptr, MS_BIND, nullptr) !=
      0) {
    GTEST_SKIP() << "cannot bind-mount a file here";
  }
  expect_refused_untouched(board, "kestrune: error: c:\\area\\files.bbs is a mount point");
  umount2(bbs.c_str(), MNT_DETACH);
  EXPECT_EQ(board.read("area/files.bak"), kListing);
  EXPECT_EQ(board.read("area/files.bbs"), "") << "what lies under the mount stays as it was";
}

TEST(HostileBoard, AWildcardInAnAreaPrefixDeletesNothing) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\bbs\\a\\*\r\n");
  for (const char* name : {"users.bak", "config.bak", "files.bak", "files.bbs"})
    board.write(std::string("bbs/a/") + name, name);
  const auto before = snapshot(board);
  const auto result = run_binary(board.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(ends_with(result.stdout_bytes, report_bytes("Bad file name", at::DeleteBackup)))
      << printable(result.stdout_bytes);
  EXPECT_EQ(snapshot(board), before);
}

}  // namespace
}  // namespace kestrune
