// The ways a new listing takes its name, each taken for real by the built program: the
// exchange of the two names; the late rename, where the listing may not be given a
// second name (another user's listing where hard links are protected, FAT through
// FUSE); a listing that is a symbolic link to a file in another folder; a read-only
// listing. And what the board around them may do meanwhile: a full disk while an upload
// comes in, an upload the run may not read, a run killed on the late rename's path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures/small_disk.h"
#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::hard_links_protected;
using test::has_report;
using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

using test::kNobody;
const std::string kListing = " Utilities\r\nZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
const std::string kSorted = " Utilities\r\nARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n";
const std::string kUpload = "NEWFILE.ZIP  uploaded\r\n";

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The board is nobody's to run on; the area's folder anybody may write to, as a
// group-writable folder of the board's users is; its listing root's.
void board_for_nobody(const TempFolder& board) {
  test::give_to(board.path(), kNobody);
  ASSERT_EQ(chmod((board.path() / "area").c_str(), 0777), 0);
  ASSERT_EQ(chown((board.path() / "area/files.bbs").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((board.path() / "area/files.bbs").c_str(), 0644), 0);
}

TEST(NamingPaths, EachWayOfNamingSortsTheListing) {
  struct Row {
    const char* what;
    void (*prepare)(const TempFolder& board);
    uid_t as_user;
  };
  const std::vector<Row> rows = {
      {"the exchange of the names", [](const TempFolder&) {}, 0},
      {"a listing that is a symbolic link to a file in another folder",
       [](const TempFolder& board) {
         board.write("store/games.bbs", kListing);
         fs::remove(board.path() / "area/files.bbs");
         fs::create_symlink("../store/games.bbs", board.path() / "area/files.bbs");
       },
       0},
      {"a read-only listing",
       [](const TempFolder& board) {
         ASSERT_EQ(chmod((board.path() / "area/files.bbs").c_str(), 0444), 0);
       },
       0},
      {"the late rename: another user's listing, where hard links are protected", board_for_nobody,
       kNobody},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.as_user != 0 && (geteuid() != 0 || !hard_links_protected())) {
      std::printf("%s: skipped (needs root and fs.protected_hardlinks=1)\n", row.what);
      continue;
    }
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    row.prepare(board);
    const fs::path bbs = board.path() / "area/files.bbs";
    const ino_t listing_file = inode_of(bbs);
    test::StartedRun run(board.path(), row.as_user);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(has_report(run.output())) << printable(run.output());
    EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
    EXPECT_EQ(board.read("area/files.bbs"), kSorted);
    EXPECT_EQ(board.read("area/files.bak"), kListing);
    EXPECT_FALSE(fs::is_symlink(bbs)) << "the new listing is a file of its own";
    // The listing's own file (or link) became the backup: nothing was copied.
    EXPECT_EQ(inode_of(board.path() / "area/files.bak"), listing_file);
    if (fs::exists(board.path() / "store")) {
      EXPECT_EQ(board.read("store/games.bbs"), kListing) << "what the link leads to stays";
      EXPECT_EQ(fs::read_symlink(board.path() / "area/files.bak"), "../store/games.bbs");
    }
  }
}

TEST(NamingPaths, KilledOnTheLateRenamesPathNothingIsLost) {
  if (geteuid() != 0 || !hard_links_protected()) {
    GTEST_SKIP() << "needs root and fs.protected_hardlinks=1 to take the late rename";
  }
  std::mt19937 random(5);
  std::string listing = " Uploads\r\n";
  for (int i = 0; i < 40000; ++i)
    listing +=
        "U" + std::to_string(random() % 10000000) + ".ZIP  upload " + std::to_string(i) + "\r\n";
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const auto reset = [&] {
    fs::remove_all(board.path() / "area");
    board.write("area/files.bbs", listing);
    board_for_nobody(board);
  };
  reset();
  const auto start = std::chrono::steady_clock::now();
  test::StartedRun timing(board.path(), kNobody);
  timing.wait();
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  for (int i = 0; i < 8; ++i) {
    const auto delay =
        std::chrono::microseconds(random() % static_cast<unsigned>(whole.count() + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    reset();
    {
      test::StartedRun run(board.path(), kNobody);
      std::this_thread::sleep_for(delay);
      run.kill_now();
      run.wait();
    }
    ASSERT_TRUE(board.exists("area/files.bbs")) << "the name stood empty";
    // The upload processor, as root, adds a line by name.
    std::ofstream(board.path() / "area/files.bbs", std::ios::app) << kUpload;
    test::StartedRun again(board.path(), kNobody);
    again.wait();
    EXPECT_FALSE(has_report(again.output())) << printable(again.output());
    EXPECT_EQ(sorted_lines(board.read("area/files.bbs")), sorted_lines(listing + kUpload))
        << "a line lost or doubled";
  }
}

TEST(NamingPaths, AnUploadTheRunMayNotReadIsNeverLost) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a board of two users";
  // An upload processor with umask 077 put its own copy of the listing in place.
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", kListing + kUpload);
  board.write("area/files.bak", kListing);
  board_for_nobody(board);
  ASSERT_EQ(chmod((board.path() / "area/files.bbs").c_str(), 0600), 0);
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    test::StartedRun run(board.path(), kNobody);
    run.wait();
    EXPECT_NE(run.output().find("Path/File access error in line 0 of module"), std::string::npos)
        << printable(run.output());
    EXPECT_EQ(board.read("area/files.bbs"), kListing + kUpload) << "the listing is lost";
  }
}

TEST(NamingPaths, AFullDiskWhileAnUploadComesInKeepsTheListingAndTheUpload) {
  TempFolder board;
  test::SmallDisk disk(board.path());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  std::mt19937 random(9);
  std::string listing = " Header\r\n";
  for (int i = 0; listing.size() < 1200000; ++i)
    listing +=
        "F" + std::to_string(random() % 10000000) + ".ZIP  entry " + std::to_string(i) + "\r\n";
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", listing);
  disk.fill_leaving(600 * 1024);  // too little for the new listing
  {
    test::StartedRun run(board.path());
    while (!board.exists("area/files.bak") && run.running()) {
    }
    std::ofstream(board.path() / "area/files.bbs", std::ios::app) << kUpload;
    run.wait();
    EXPECT_NE(run.output().find("Disk full in line 0 of module"), std::string::npos)
        << printable(run.output());
  }
  EXPECT_TRUE(board.read("area/files.bbs") == listing + kUpload) << "the listing or upload lost";
  EXPECT_EQ(board.list("area"), std::vector<std::string>{"files.bbs"});
  disk.empty_filler();
  const auto healed = test::run_binary(board.path());
  EXPECT_FALSE(has_report(healed.stdout_bytes)) << printable(healed.stdout_bytes);
  EXPECT_EQ(sorted_lines(board.read("area/files.bbs")), sorted_lines(listing + kUpload));
}

// FAT through FUSE, as a board shared with DOS lives on: no hard links, no exchange, no
// reservations, and a file that may not be cut to its own size.
TEST(NamingPaths, ABoardOnFatThroughFuseIsSorted) {
  TempFolder scratch;
  const fs::path image = scratch.path() / "fat.img";
  const fs::path at = scratch.path() / "board";
  fs::create_directory(at);
  const std::string make =
      "command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null &&"
      " truncate -s 16M '" +
      image.string() + "' && mkfs.vfat '" + image.string() +
      "' >/dev/null 2>&1 && fusefat -o rw+ '" + image.string() + "' '" + at.string() +
      "' >/dev/null 2>&1";
  if (geteuid() != 0 || std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount FAT through FUSE here (needs root, fusefat and mkfs.vfat)";
  }
  TempFolder::write_path(at / "opus/kestrune.ctl", "c:\\area\\\r\n");
  TempFolder::write_path(at / "area/files.bbs", kListing);
  const auto first = test::run_binary(at);
  const auto second = test::run_binary(at);
  const std::string listing = TempFolder::read_path(at / "area/files.bbs");
  const std::string backup = TempFolder::read_path(at / "area/files.bak");
  std::system(("fusermount -u '" + at.string() + "' 2>/dev/null || umount -l '" + at.string() + "'")
                  .c_str());
  EXPECT_FALSE(has_report(first.stdout_bytes))
      << printable(first.stdout_bytes) << first.stderr_bytes;
  EXPECT_FALSE(has_report(second.stdout_bytes)) << printable(second.stdout_bytes);
  EXPECT_EQ(listing, kSorted);
  EXPECT_EQ(backup, kSorted) << "the second run's backup is the first run's listing";
}

}  // namespace
}  // namespace kestrune
