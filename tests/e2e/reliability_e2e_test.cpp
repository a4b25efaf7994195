// The built program treated as an operator's machine treats it: killed at any moment
// in the middle of large listings, started twice at once by cron and by hand, and run
// by a user who cannot read a folder on the way. No listing is ever lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "listing/step_addresses.h"
#include "support/fixtures/small_disk.h"
#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::report_bytes;
using test::TempFolder;
namespace fs = std::filesystem;

// A listing of n entries in no order, most with a continuation line.
std::string listing_of(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out = " Header of a large area\r\n";
  for (int i = 0; i < n; ++i) {
    out += "F" + std::to_string(random() % 1000000) + ".ZIP  upload " + std::to_string(i) + "\r\n";
    if (random() % 4 != 0) out += std::string(13, ' ') + "a line of description\r\n";
  }
  return out;
}

struct Area {
  std::string folder;
  std::string listing;  // before any run
  std::string sorted;   // after one run
};

// A board of areas with large listings; `sorted` is learnt from a first run on a copy.
std::vector<Area> large_board(const TempFolder& board, int areas, int entries) {
  std::vector<Area> plan;
  std::string control;
  for (int a = 0; a < areas; ++a) {
    const std::string folder = "area" + std::to_string(a);
    plan.push_back({folder, listing_of(entries, static_cast<unsigned>(a + 1)), ""});
    control += "c:\\" + folder + "\\\r\n";
  }
  board.write("opus/kestrune.ctl", control);
  TempFolder copy;
  copy.write("opus/kestrune.ctl", control);
  for (const Area& a : plan)
    copy.write(a.folder + "/files.bbs", a.listing);
  test::run_binary(copy.path());
  for (Area& a : plan)
    a.sorted = copy.read(a.folder + "/files.bbs");
  return plan;
}

void reset(const TempFolder& board, const std::vector<Area>& plan) {
  for (const Area& a : plan) {
    fs::remove_all(board.path() / a.folder);
    board.write(a.folder + "/files.bbs", a.listing);
  }
}

// Every area has its previous or its sorted listing under its name: killed at any
// moment, a run never leaves the name empty.
std::string check_kept(const TempFolder& board, const std::vector<Area>& plan) {
  std::string wrong;
  for (const Area& a : plan) {
    const std::string listing = a.folder + "/files.bbs";
    const std::string backup = a.folder + "/files.bak";
    if (board.exists(listing)) {
      const std::string now = board.read(listing);
      if (now != a.listing && now != a.sorted) wrong += a.folder + ": a broken listing; ";
    } else {
      wrong += a.folder + ": no listing; ";
    }
    if (board.exists(backup)) {
      const std::string now = board.read(backup);
      if (now != a.listing && now != a.sorted) wrong += a.folder + ": a broken backup; ";
    }
  }
  return wrong;
}

std::string check_sorted(const TempFolder& board, const std::vector<Area>& plan) {
  std::string wrong;
  for (const Area& a : plan) {
    if (!board.exists(a.folder + "/files.bbs") || board.read(a.folder + "/files.bbs") != a.sorted) {
      wrong += a.folder + ": not sorted; ";
    }
    if (board.list(a.folder) != std::vector<std::string>{"files.bak", "files.bbs"}) {
      wrong += a.folder + ": more than the listing and its backup; ";
    }
  }
  return wrong;
}

TEST(ReliabilityE2e, KilledAtAnyMomentThenRunAgainLosesNothing) {
  TempFolder board;
  const auto plan = large_board(board, 3, 20000);
  reset(board, plan);
  // How long a whole run takes here, to spread the kills over it: the shortest of three,
  // since a busy machine makes single runs slow now and then.
  long long micros = 0;
  for (int i = 0; i < 3; ++i) {
    reset(board, plan);
    const auto start = std::chrono::steady_clock::now();
    test::StartedRun timing(board.path());
    timing.wait();
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    if (i == 0 || whole < micros) micros = whole;
  }
  ASSERT_GT(micros, 0);

  std::mt19937 random(42);
  int killed_during_run = 0;
  const int tries = 40;
  for (int i = 0; i < tries; ++i) {
    reset(board, plan);
    const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(micros));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    {
      test::StartedRun run(board.path());
      std::this_thread::sleep_for(delay);
      run.kill_now();
      const int status = run.wait();
      if (WIFSIGNALED(status)) ++killed_during_run;
    }
    EXPECT_EQ(check_kept(board, plan), "");
    const auto healed = test::run_binary(board.path());
    EXPECT_EQ(healed.stdout_bytes.find(" in line 0 of module"), std::string::npos)
        << printable(healed.stdout_bytes);
    EXPECT_EQ(check_sorted(board, plan), "");
  }
  std::printf("killed %d of %d runs in their course (a whole run: %lld us)\n", killed_during_run,
              tries, static_cast<long long>(micros));
  EXPECT_GT(killed_during_run, tries / 4) << "the kills came too late to test anything";
}

TEST(ReliabilityE2e, TwoRunsAtOnceNeitherLoseNorMixAListing) {
  TempFolder board;
  const auto plan = large_board(board, 3, 5000);
  const std::string held_off = report_bytes("Permission denied", at::OpenControlFile);
  int both_ran = 0;
  int one_held_off = 0;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    reset(board, plan);
    test::StartedRun first(board.path());
    test::StartedRun second(board.path());
    ASSERT_TRUE(WIFEXITED(first.wait()));
    ASSERT_TRUE(WIFEXITED(second.wait()));
    int completed = 0;
    for (const test::StartedRun* run : {&first, &second}) {
      const std::string out = run->output();
      const bool done = out.find("completed" + std::string(20, ' ') + "\r\n") != std::string::npos;
      const bool refused =
          out.size() >= held_off.size() &&
          out.compare(out.size() - held_off.size(), held_off.size(), held_off) == 0;
      EXPECT_TRUE(done != refused) << printable(out);
      completed += done ? 1 : 0;
      one_held_off += refused ? 1 : 0;
    }
    EXPECT_GE(completed, 1);
    both_ran += completed == 2 ? 1 : 0;
    EXPECT_EQ(check_sorted(board, plan), "");
    for (const Area& a : plan) {
      const std::string backup = board.read(a.folder + "/files.bak");
      EXPECT_TRUE(backup == a.listing || backup == a.sorted) << a.folder;
    }
  }
  std::printf("two runs at once, 40 tries: %d held off, %d tries where both ran in turn\n",
              one_held_off, both_ran);
}

TEST(ReliabilityE2e, AFullDiskPutsTheAreaBackAndTheNextRunSortsIt) {
  TempFolder board;
  test::SmallDisk disk(board.path());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const auto plan = large_board(board, 2, 12000);  // about 0.5 MB a listing
  reset(board, plan);
  disk.fill_leaving(700 * 1024);  // room for the first new listing, not the second
  const auto full = test::run_binary(board.path());
  EXPECT_NE(full.stdout_bytes.find("Disk full in line 0 of module KESTRUNE"), std::string::npos)
      << printable(full.stdout_bytes);
  // Compared whole: a diff of listings this large would take the machine's memory.
  EXPECT_TRUE(board.read("area0/files.bbs") == plan[0].sorted) << "the first area not sorted";
  EXPECT_TRUE(board.read("area1/files.bbs") == plan[1].listing) << "the second not put back";
  EXPECT_EQ(board.list("area1"), std::vector<std::string>{"files.bbs"});

  disk.empty_filler();
  const auto healed = test::run_binary(board.path());
  EXPECT_EQ(healed.stdout_bytes.find(" in line 0 of module"), std::string::npos)
      << printable(healed.stdout_bytes);
  EXPECT_EQ(check_sorted(board, plan), "");
}

TEST(ReliabilityE2e, AFileSizeLimitIsAFullDiskAndTheAreaIsPutBack) {
  TempFolder board;
  const std::string listing = listing_of(8000, 3);  // about 300 KB
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", listing);
  test::StartedRun run(board.path(), 0, 100 * 1024);
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(run.output().find(report_bytes("Disk full", at::WriterWriteEntry)), std::string::npos)
      << printable(run.output());
  EXPECT_EQ(board.read("area/files.bbs"), listing);
  EXPECT_EQ(board.list("area"), std::vector<std::string>{"files.bbs"});
}

// A real ext4 of 32 MB in a file, mounted through a loop device where this machine
// lets the test do that (root, loop devices, mkfs.ext4).
class LoopExt4 {
 public:
  explicit LoopExt4(const fs::path& at) : at_(at), image_(at.string() + ".img") {
    const std::string make = "truncate -s 32M '" + image_.string() + "' && mkfs.ext4 -q -F '" +
                             image_.string() + "' >/dev/null 2>&1 && mount -o loop '" +
                             image_.string() + "' '" + at.string() + "' 2>/dev/null";
    mounted_ = geteuid() == 0 && std::system(make.c_str()) == 0;
  }
  ~LoopExt4() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove(image_, ignored);
  }
  bool mounted() const { return mounted_; }
  // A file that takes all the free space but about `left` bytes, as a busy disk does.
  void fill_leaving(std::uintmax_t left) const {
    fs::remove(at_ / "filler");
    struct statvfs st {};
    ASSERT_EQ(statvfs(at_.c_str(), &st), 0);
    const std::uintmax_t free = st.f_bavail * st.f_frsize;
    ASSERT_GT(free, left);
    const int fd = open((at_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(free - left)), 0);
    close(fd);
  }

 private:
  fs::path at_;
  fs::path image_;
  bool mounted_ = false;
};

TEST(ReliabilityE2e, ANearlyFullDiskNeverLeavesNulBytesInAListing) {
  TempFolder board;
  LoopExt4 disk(board.path());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a loop ext4 here (needs root and mkfs.ext4)";
  // A 3.26 MB listing; the free space runs from far too little to enough for it.
  std::string listing = " Header of a large area\r\n";
  std::mt19937 random(7);
  for (int i = 0; listing.size() < 3260000; ++i) {
    listing += "F" + std::to_string(random() % 10000000) + ".ZIP  upload " + std::to_string(i) +
               " some description text here\r\n";
  }
  TempFolder copy;
  copy.write("opus/kestrune.ctl", "c:\\bbs\\\r\n");
  copy.write("bbs/files.bbs", listing);
  test::run_binary(copy.path());
  const std::string sorted = copy.read("bbs/files.bbs");
  board.write("opus/kestrune.ctl", "c:\\bbs\\\r\n");
  int completed = 0;
  int disk_full = 0;
  for (std::uintmax_t free_kb = 1000; free_kb <= 3000; free_kb += 100) {
    SCOPED_TRACE(std::to_string(free_kb) + " KB free");
    fs::remove_all(board.path() / "bbs");
    fs::remove(board.path() / "filler");
    board.write("bbs/files.bbs", listing);
    disk.fill_leaving(free_kb * 1024);
    const auto run = test::run_binary(board.path());
    const std::string now = board.read("bbs/files.bbs");
    EXPECT_EQ(now.find('\0'), std::string::npos) << now.size() << " bytes";
    if (run.stdout_bytes.find("completed" + std::string(20, ' ')) != std::string::npos) {
      ++completed;
      // Compared whole: a diff of listings this large would take the machine's memory.
      EXPECT_TRUE(now == sorted) << "not the sorted listing: " << now.size() << " bytes";
    } else {
      ++disk_full;
      EXPECT_NE(run.stdout_bytes.find("Disk full in line 0 of module KESTRUNE"), std::string::npos)
          << printable(run.stdout_bytes);
      EXPECT_TRUE(now == listing) << "not put back: " << now.size() << " bytes";
    }
  }
  std::printf("a nearly full ext4: %d runs completed, %d ended with Disk full\n", completed,
              disk_full);
}

TEST(ReliabilityE2e, AFolderThatCannotBeReadIsAFailureAndTheListingStaysWhole) {
  const uid_t nobody = test::kNobody;
  TempFolder board;
  const std::string listing = "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
  board.write("opus/kestrune.ctl", "c:\\bbs\\area\\\r\n");
  board.write("bbs/area/files.bbs", listing);
  uid_t user = getuid();
  if (geteuid() == 0) {
    // As root every folder can be read: run as a user who owns the board and has not
    // the right to read this folder's names.
    user = nobody;
    for (const auto& e : fs::recursive_directory_iterator(board.path()))
      ASSERT_EQ(lchown(e.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(lchown(board.path().c_str(), nobody, nobody), 0);
  }
  fs::permissions(board.path() / "bbs/area", fs::perms::owner_write | fs::perms::owner_exec,
                  fs::perm_options::replace);
  test::StartedRun run(board.path(), geteuid() == 0 ? user : 0);
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126) {
    fs::permissions(board.path() / "bbs/area", fs::perms::owner_all, fs::perm_options::replace);
    GTEST_SKIP() << "cannot become a user without the right to read a folder here";
  }
  const std::string out = run.output();
  EXPECT_NE(out.find(report_bytes("Path/File access error", at::DeleteBackup)), std::string::npos)
      << printable(out);
  fs::permissions(board.path() / "bbs/area", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(board.list("bbs/area"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(board.read("bbs/area/files.bbs"), listing);
}

}  // namespace
}  // namespace kestrune
