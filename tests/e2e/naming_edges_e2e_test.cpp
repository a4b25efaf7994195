// The built program at the edges of how a new listing takes its name, as a hostile
// board meets them: another user's listing where hard links are protected, under
// uploads every 0.7 ms; a shell upload processor (`cat desc >> files.bbs`), which
// holds the listing open a moment before it writes; a backup script that writes
// files.bak while the run sorts; FAT, unionfs and bindfs through FUSE. A prober looks
// at files.bbs all the while: it must never be missing, and afterwards every line of
// the listing and of the other programs must be there exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"
#include "support/fixtures/text_lines.h"

namespace kestrune {
namespace {

using test::hard_links_protected;
using test::has_report;
using test::kNobody;
using test::lines_of;
using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

std::string listing_of(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string out = " Uploads\r\n";
  for (int i = 1; i < lines; ++i) {
    out += "F" + std::to_string(random() % 10000000) + ".ZIP  file " + std::to_string(i) + "\r\n";
  }
  return out;
}

// The lines of `a` that `b` lacks, and those it has more, for a failure's message.
std::string lines_apart(std::vector<std::string> a, std::vector<std::string> b) {
  std::vector<std::string> lost;
  std::vector<std::string> more;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(more));
  std::string out =
      std::to_string(lost.size()) + " lost, " + std::to_string(more.size()) + " more:";
  for (const auto& line : lost)
    out += " -" + line;
  for (const auto& line : more)
    out += " +" + line;
  return out;
}

// Something another program does to the area again and again while the run sorts
// it, on a thread of its own, until stopped.
class Meanwhile {
 public:
  Meanwhile(std::function<void()> each, std::chrono::microseconds pause)
      : each_(std::move(each)), pause_(pause), thread_([this] { work(); }) {}
  ~Meanwhile() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void work() {
    while (!stopping_) {
      each_();
      std::this_thread::sleep_for(pause_);
    }
  }
  std::function<void()> each_;
  std::chrono::microseconds pause_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// The upload lines one of the board's programs added to a listing, each CR LF ended:
// appended by name, as `>>` does, or as a shell upload processor's `cat desc >>
// files.bbs` does, whose shell opens the listing and whose cat writes a moment later.
// A line that could not be written (FAT through FUSE refuses a second writer) is not
// counted as added.
class Uploads {
 public:
  void append_by_name(const fs::path& path, std::chrono::microseconds before_writing = {}) {
    const std::string line = "UP" + std::to_string(count_++) + ".ZIP  uploaded\r\n";
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return;
    std::this_thread::sleep_for(before_writing);
    if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) added_ += line;
    close(fd);
  }
  void append_as_a_shell_does(const fs::path& path) {
    append_by_name(path, std::chrono::microseconds(700));
  }
  const std::string& added() const { return added_; }

 private:
  int count_ = 0;
  std::string added_;
};

// Counts the moments at which files.bbs was not there.
class Prober {
 public:
  explicit Prober(fs::path listing)
      : listing_(std::move(listing)),
        probing_(
            [this] {
              struct stat st {};
              if (lstat(listing_.c_str(), &st) != 0) ++missing_;
            },
            std::chrono::microseconds(0)) {}
  int missing() {
    probing_.stop();
    return missing_;
  }

 private:
  fs::path listing_;
  std::atomic<int> missing_ = 0;
  Meanwhile probing_;
};

struct Nights {
  int runs = 0;
  int missing = 0;  // moments files.bbs was not there, over all runs
};

// Runs the board `nights` times (as `user`) while `during` works on it, then once more
// alone; the listing must hold exactly the lines of `listing` and `uploads`, sorted.
// `wrapper`: what runs each night's run, such as a delay at the naming's calls so
// that the other program's work falls into the moments between them.
Nights run_nights(
    const fs::path& board, const fs::path& bbs, int nights, uid_t user,
    const std::function<void()>& during, const std::string& listing, const Uploads& uploads,
    std::chrono::microseconds pause, const std::vector<std::string>& wrapper = {},
    const std::function<void()>& before_each_night = [] {}) {
  Nights seen;
  for (int night = 0; night < nights; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    before_each_night();
    Prober prober(bbs);
    test::StartedRun run(board, user, 0, {"--exit-status"}, wrapper);
    {
      Meanwhile other(during, pause);
      run.wait();
    }
    seen.missing += prober.missing();
    ++seen.runs;
    EXPECT_FALSE(has_report(run.output())) << printable(run.output()) << run.errors();
  }
  test::StartedRun alone(board, user, 0, {"--exit-status"});
  EXPECT_EQ(alone.wait(), 0) << alone.errors();
  const std::string after = TempFolder::read_path(bbs);
  EXPECT_TRUE(lines_of(after) == lines_of(listing + uploads.added()))
      << lines_apart(lines_of(listing + uploads.added()), lines_of(after));
  test::StartedRun check(board, user, 0, {"--check"});
  EXPECT_EQ(check.wait(), 0) << "not sorted: " << check.output();
  return seen;
}

TEST(NamingEdges, AnotherUsersListingUnderUploadsKeepsItsNameAndEveryLine) {
  if (geteuid() != 0 || !hard_links_protected()) {
    GTEST_SKIP() << "needs root and fs.protected_hardlinks=1";
  }
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(100, 3);
  board.write("area/files.bbs", listing);
  test::give_to(board.path(), kNobody);
  // The listing is root's, every night, in a folder that the board's users share.
  const fs::path bbs = board.path() / "area/files.bbs";
  ASSERT_EQ(chmod((board.path() / "area").c_str(), 0777), 0);
  const auto roots = [&] {
    ASSERT_EQ(chown(bbs.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(bbs.c_str(), 0644), 0);
  };
  Uploads uploads;
  // Each run held 1.5 ms at each link and rename, between which the names change.
  const Nights seen = run_nights(
      board.path(), bbs, 40, kNobody, [&] { uploads.append_by_name(bbs); }, listing, uploads,
      std::chrono::microseconds(1000), test::delayed_at("linkat,renameat2", 1500), roots);
  EXPECT_EQ(seen.missing, 0) << "files.bbs was missing at " << seen.missing << " moments";
}

// The run holds a lease on its own listing, which tells it of the writer. (On another
// user's listing no lease can be had; tests/naming/listing_naming_test.cpp shows the
// watch of the file waiting for a writer there.)
TEST(NamingEdges, AShellUploadProcessorsLinesAreNeverLost) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(3000, 4);
  board.write("area/files.bbs", listing);
  const fs::path bbs = board.path() / "area/files.bbs";
  Uploads uploads;
  const Nights seen = run_nights(
      board.path(), bbs, 40, 0, [&] { uploads.append_as_a_shell_does(bbs); }, listing, uploads,
      std::chrono::microseconds(300));
  EXPECT_EQ(seen.missing, 0);
}

TEST(NamingEdges, ABackupScriptWritingFilesBakNeverEmptiesTheListing) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(3000, 5);
  board.write("area/files.bbs", listing);
  const fs::path bbs = board.path() / "area/files.bbs";
  const fs::path bak = board.path() / "area/files.bak";
  // `cat files.bbs > files.bak`: the shell cuts files.bak before cat reads files.bbs.
  const auto backup = [&] {
    const int out = open(bak.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return;
    const std::string bytes = TempFolder::read_path(bbs);
    if (write(out, bytes.data(), bytes.size()) < 0) std::abort();
    close(out);
  };
  for (int night = 0; night < 20; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    test::StartedRun run(board.path());
    {
      Meanwhile script(backup, std::chrono::microseconds(2000));
      run.wait();
    }
    EXPECT_FALSE(has_report(run.output())) << printable(run.output());
    EXPECT_TRUE(lines_of(board.read("area/files.bbs")) == lines_of(listing))
        << "the listing lost lines";
  }
}

// Mounts a FUSE file system for the test, and unmounts it when done.
class FuseMount {
 public:
  FuseMount(const std::string& command, fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    mounted_ = geteuid() == 0 && std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~FuseMount() {
    if (mounted_) {
      std::system(
          ("fusermount -u '" + at_.string() + "' 2>/dev/null || umount -l '" + at_.string() + "'")
              .c_str());
    }
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// Three areas with listings written hours ago, as at night; one of them gets uploads.
void lay_three_areas(const fs::path& at, std::vector<std::string>& listings) {
  TempFolder::write_path(at / "opus/kestrune.ctl", "c:\\a1\\\r\nc:\\a2\\\r\nc:\\a3\\\r\n");
  for (int i = 1; i <= 3; ++i) {
    listings.push_back(listing_of(800, static_cast<unsigned>(20 + i)));
    const fs::path bbs = at / ("a" + std::to_string(i)) / "files.bbs";
    TempFolder::write_path(bbs, listings.back());
    fs::last_write_time(bbs, fs::file_time_type::clock::now() - std::chrono::hours(5));
  }
}

// A run that ends well and has nothing to tell the operator.
void expect_a_quiet_night(const fs::path& at) {
  const auto run = test::run_binary(at, {}, {"--exit-status"});
  EXPECT_EQ(run.exit_code, 0) << printable(run.stdout_bytes) << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, "");
}

void expect_every_area_sorted(const fs::path& at, const std::vector<std::string>& listings,
                              const Uploads& uploads) {
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE("area " + std::to_string(i));
    const std::string expected =
        listings[static_cast<std::size_t>(i - 1)] + (i == 2 ? uploads.added() : "");
    const auto now = lines_of(TempFolder::read_path(at / ("a" + std::to_string(i)) / "files.bbs"));
    EXPECT_TRUE(now == lines_of(expected)) << lines_apart(lines_of(expected), now);
  }
  const auto check = test::run_binary(at, {}, {"--check"});
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes;
}

// fusefat stamps a file it renames with the time of the rename, and keeps file times
// to two seconds. (It also loses lines appended while another program has the file
// open, with or without a run: uploads come here between the nights.)
TEST(NamingEdges, ABoardOnFatThroughFuseIsSortedNightAfterNight) {
  TempFolder scratch;
  const fs::path image = scratch.path() / "fat.img";
  const fs::path at = scratch.path() / "board";
  const std::string make = "command -v fusefat && command -v mkfs.vfat && truncate -s 16M '" +
                           image.string() + "' && mkfs.vfat '" + image.string() +
                           "' && fusefat -o rw+ '" + image.string() + "' '" + at.string() + "'";
  FuseMount fat(make, at);
  if (!fat.mounted()) GTEST_SKIP() << "cannot mount FAT through FUSE here";
  std::vector<std::string> listings;
  lay_three_areas(at, listings);
  const fs::path uploaded = at / "a2/files.bbs";
  Uploads uploads;
  for (int night = 0; night < 4; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    for (int upload = 0; upload < 3; ++upload)
      uploads.append_by_name(uploaded);
    fs::last_write_time(uploaded, fs::file_time_type::clock::now() - std::chrono::hours(3));
    expect_a_quiet_night(at);
  }
  expect_every_area_sorted(at, listings, uploads);
}

TEST(NamingEdges, ABoardThroughUnionfsIsSorted) {
  TempFolder scratch;
  const fs::path branch = scratch.path() / "branch";
  const fs::path at = scratch.path() / "board";
  fs::create_directories(branch);
  FuseMount union_mount("unionfs-fuse '" + branch.string() + "=RW' '" + at.string() + "'", at);
  if (!union_mount.mounted()) GTEST_SKIP() << "cannot mount unionfs-fuse here";
  std::vector<std::string> listings;
  lay_three_areas(at, listings);
  for (int night = 0; night < 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    expect_a_quiet_night(at);
  }
  expect_every_area_sorted(at, listings, Uploads{});
}

// bindfs stands in for a network file system without an exchange of names; the
// uploader writes through the folder under the mount, as a second client would.
TEST(NamingEdges, ABoardThroughBindfsLosesNoUploadWrittenBeneathIt) {
  TempFolder scratch;
  const fs::path under = scratch.path() / "under";
  const fs::path at = scratch.path() / "board";
  fs::create_directories(under);
  FuseMount bound("bindfs '" + under.string() + "' '" + at.string() + "'", at);
  if (!bound.mounted()) GTEST_SKIP() << "cannot mount bindfs here";
  std::vector<std::string> listings;
  lay_three_areas(under, listings);
  const fs::path uploaded = under / "a2/files.bbs";
  Uploads uploads;
  for (int night = 0; night < 20; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    test::StartedRun run(at, 0, 0, {"--exit-status"});
    {
      Meanwhile uploader([&] { uploads.append_by_name(uploaded); },
                         std::chrono::microseconds(1000));
      run.wait();
    }
    EXPECT_FALSE(has_report(run.output())) << printable(run.output()) << run.errors();
  }
  const auto last = test::run_binary(at, {}, {"--exit-status"});
  EXPECT_EQ(last.exit_code, 0) << last.stderr_bytes;
  expect_every_area_sorted(at, listings, uploads);
}

}  // namespace
}  // namespace kestrune
