// A run that meets an area's folder held by another process: it says at once who holds
// it (another kestrune run, or another program) and how long it will wait; it lets the
// board's own hold go while it waits, so that the board's next run is not turned away;
// and where the folder stays held, it leaves that area as it stands and goes on with
// the next one (tests/reliability/folder_held_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

const std::string kListing = " Games\r\nZIP.EXE  z\r\nARC.EXE  a\r\n";
const std::string kSorted = " Games\r\nARC.EXE  a\r\nZIP.EXE  z\r\n";

// A whole-file lock on a folder or file, held by this process until it goes.
class Flock {
 public:
  explicit Flock(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Flock() { let_go(); }
  bool take() const { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void let_go() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Waits until the run's standard error holds `text` (a while at most); what it holds.
std::string wait_for_errors(const test::StartedRun& run, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string errors;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      errors = run.errors();
    } catch (const std::exception&) {
      errors.clear();  // not made yet
    }
    if (errors == text) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return errors;
}

TEST(FolderWait, AFolderAnotherProgramHoldsIsWaitedForWithoutHoldingTheBoard) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\games\\\r\n");
  board.write("games/files.bbs", kListing);
  Flock foreign(board.path() / "games");
  ASSERT_TRUE(foreign.take());
  test::StartedRun run(board.path(), 0, 0, {"--exit-status"});
  const std::string waiting =
      "kestrune: warning: the folder of c:\\games\\files.bbs is held: process " +
      std::to_string(getpid()) +
      " (kestrune_tests), which is no kestrune run, holds a lock on it;"
      " waiting for it up to 5 minutes\n";
  EXPECT_EQ(wait_for_errors(run, waiting), waiting) << "said at once";
  ASSERT_TRUE(run.running());
  // Meanwhile the board is free: another run of it could start.
  Flock control(board.path() / "opus/kestrune.ctl");
  EXPECT_TRUE(control.take()) << "the board's hold was kept while waiting";
  control.let_go();
  foreign.let_go();
  const int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run.errors(), waiting);
  EXPECT_EQ(board.read("games/files.bbs"), kSorted);
}

// Whether the process has a file open whose path ends so.
bool has_open(pid_t process, const std::string& ending) {
  std::error_code ignored;
  for (const auto& fd :
       fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ignored)) {
    if (fs::read_symlink(fd.path(), ignored).string().ends_with(ending)) return true;
  }
  return false;
}

TEST(FolderWait, AnotherRunHoldingTheFolderIsNamedAsSuch) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\games\\\r\n");
  std::string large = " Games\r\n";
  for (int i = 0; i < 400000; ++i)
    large += "G" + std::to_string((i * 7919LL) % 1000003) + ".ZIP  game\r\n";
  board.write("games/files.bbs", large);
  // A second board whose control file names the same folder: its run is stopped while
  // it sorts there, holding the folder.
  TempFolder other;
  other.write("opus/kestrune.ctl", "d:\\games\\\r\n");
  test::StartedRun holder(other.path(), 0, 0, {"--drive", "D=" + board.path().string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!has_open(holder.pid(), "/games/files.bbs") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(kill(holder.pid(), SIGSTOP), 0);
  test::StartedRun run(board.path());
  const std::string waiting =
      "kestrune: warning: the folder of c:\\games\\files.bbs is held:"
      " another kestrune run (process " +
      std::to_string(holder.pid()) +
      ") sorts it, for a board whose control file names it too; waiting"
      " for it up to 5 minutes\n";
  EXPECT_EQ(wait_for_errors(run, waiting), waiting);
  kill(holder.pid(), SIGCONT);
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(run.wait(), 0);
  const std::string sorted = board.read("games/files.bbs");
  EXPECT_EQ(sorted.size(), large.size());
  EXPECT_EQ(board.read("games/files.bak"), sorted) << "the second run found it sorted";
}

}  // namespace
}  // namespace kestrune
