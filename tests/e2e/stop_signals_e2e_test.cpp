// The built program told to stop, as systemctl stop, a unit's timeout, a shutdown,
// kill and Ctrl-C tell it: SIGTERM, SIGINT and SIGHUP at each moment of a large area.
// Right after the process ends, every listing is whole under its name, the caller sees
// a process ended by that signal, and standard error says where the run stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::StartedRun;
using test::TempFolder;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A large listing in no order, most entries with a continuation line.
std::string large_listing(int entries) {
  std::mt19937 random(7);
  std::string out = " Header of a large area\r\n";
  for (int i = 0; i < entries; ++i) {
    out += "F" + std::to_string(random() % 10000000) + ".ZIP  upload " + std::to_string(i) +
           " with a description\r\n";
    if (random() % 4 != 0) out += std::string(13, ' ') + "a line of description\r\n";
  }
  return out;
}

const std::string kSmallListing = "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
const std::string kSmallSorted = "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n";

// What the test sees of a run from outside: its signal handlers, its open files.
class Watch {
 public:
  explicit Watch(pid_t pid) : proc_("/proc/" + std::to_string(pid)) {}

  // Whether the process catches SIGTERM now (it has set its handlers).
  bool catches_term() const {
    std::ifstream status(proc_ / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("SigCgt:")) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
  }
  // Whether it has a file open whose name ends so.
  bool has_open(const std::string& ending) const {
    return !open_file([&](const std::string& target) { return target.ends_with(ending); }).empty();
  }
  // The size of the unnamed new listing it writes, -1 while it has none open.
  long long new_listing_size() const {
    const fs::path fd = open_file([](const std::string& target) {
      return target.find("/big/#") != std::string::npos ||
             target.find("/big/.kestrune-") != std::string::npos;
    });
    struct stat st {};
    if (fd.empty() || stat(fd.c_str(), &st) != 0) return -1;
    return st.st_size;
  }

 private:
  fs::path open_file(const std::function<bool(const std::string&)>& wanted) const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc_ / "fd", error)) {
      std::error_code unread;
      const fs::path target = fs::read_symlink(entry.path(), unread);
      if (!unread && wanted(target.string())) return entry.path();
    }
    return {};
  }
  fs::path proc_;
};

// Waits until the condition holds or the run ends; whether it held.
bool wait_for(StartedRun& run, const std::function<bool()>& condition) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    if (condition()) return true;
    if (!run.running()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

enum class Moment { Started, Reading, Ordering, Writing, Naming };

std::string moment_name(Moment m) {
  switch (m) {
    case Moment::Started:
      return "before the rename";
    case Moment::Reading:
      return "while reading";
    case Moment::Ordering:
      return "while ordering";
    case Moment::Writing:
      return "while writing";
    case Moment::Naming:
      return "while naming";
  }
  return "";
}

class StopSignalsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    big_ = new std::string(large_listing(400000));
    TempFolder copy;
    lay(copy);
    StartedRun first(copy.path());
    Watch watch(first.pid());
    // From the backup's open to the first bytes of the new listing: reading, then ordering.
    wait_for(first, [&] { return watch.has_open("/big/files.bbs"); });
    const auto opened = Clock::now();
    wait_for(first, [&] { return watch.new_listing_size() > 0; });
    read_and_order_ = new Clock::duration(Clock::now() - opened);
    ASSERT_EQ(first.wait(), 0);
    sorted_ = new std::string(copy.read("big/files.bbs"));
    ASSERT_NE(*sorted_, *big_);
    ASSERT_EQ(copy.read("small/files.bbs"), kSmallSorted);
  }
  static void TearDownTestSuite() {
    delete big_;
    delete sorted_;
    delete read_and_order_;
  }

  // A board of a large area and a small one after it.
  static void lay(const TempFolder& board) {
    board.write("opus/kestrune.ctl", "c:\\big\\\r\nc:\\small\\\r\n");
    board.write("big/files.bbs", *big_);
    board.write("small/files.bbs", kSmallListing);
  }

  // Waits for the moment of the run, as the test can see it from outside.
  static void wait_for_moment(StartedRun& run, Moment moment) {
    Watch watch(run.pid());
    const auto opened = [&] { return watch.has_open("/big/files.bbs"); };
    switch (moment) {
      case Moment::Started:
        wait_for(run, [&] { return watch.catches_term(); });
        return;
      case Moment::Reading:
      case Moment::Ordering:
        if (!wait_for(run, opened)) return;
        std::this_thread::sleep_for(*read_and_order_ * (moment == Moment::Reading ? 2 : 8) / 10);
        return;
      case Moment::Writing:
        wait_for(run, [&] {
          const long long size = watch.new_listing_size();
          return size > 0 && size < static_cast<long long>(sorted_->size()) / 2;
        });
        return;
      case Moment::Naming:
        wait_for(run, [&] {
          return watch.new_listing_size() == static_cast<long long>(sorted_->size());
        });
        return;
    }
  }

  static inline std::string* big_ = nullptr;
  static inline std::string* sorted_ = nullptr;
  static inline Clock::duration* read_and_order_ = nullptr;
};

TEST_F(StopSignalsE2e, EachSignalAtEachMomentKeepsEveryListingAndEndsAsStopped) {
  struct Stop {
    int signal;
    std::string name;
  };
  const std::vector<Stop> stops = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  const std::vector<Moment> moments = {Moment::Started, Moment::Reading, Moment::Ordering,
                                       Moment::Writing, Moment::Naming};
  int stopped_in_the_area = 0;
  for (const Stop& stop : stops) {
    for (const Moment moment : moments) {
      SCOPED_TRACE(stop.name + " " + moment_name(moment));
      TempFolder board;
      lay(board);
      StartedRun run(board.path());
      wait_for_moment(run, moment);
      kill(run.pid(), stop.signal);
      const int status = run.wait();
      // Right after the process ends.
      const std::string big = board.read("big/files.bbs");
      const std::string small = board.read("small/files.bbs");
      EXPECT_TRUE(big == *big_ || big == *sorted_)
          << "files.bbs holds " << big.size() << " bytes, neither the listing nor it sorted";
      EXPECT_TRUE(small == kSmallListing || small == kSmallSorted) << test::printable(small);
      const std::string errors = run.errors();
      if (WIFEXITED(status)) {
        // The run had ended before the signal came.
        EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
        EXPECT_EQ(big, *sorted_);
        EXPECT_EQ(small, kSmallSorted);
        continue;
      }
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), stop.signal) << "the caller sees 128 + " << WTERMSIG(status);
      const std::string after_every_area = "kestrune: stopped by " + stop.name +
                                           " after the run had sorted every area; nothing more"
                                           " was to be done\n";
      if (errors == after_every_area) {
        // The signal came as the run ended (a slow machine took longer to reach the moment).
        EXPECT_EQ(big, *sorted_);
        EXPECT_EQ(small, kSmallSorted);
        continue;
      }
      EXPECT_EQ(small, kSmallListing) << "an area after the stop was sorted";
      const std::string in_area = "kestrune: stopped by " + stop.name +
                                  " while sorting c:\\big\\files.bbs: its listing was kept under"
                                  " its name as it stands, unsorted; the areas after it were"
                                  " not sorted\n";
      const std::string after_area = "kestrune: stopped by " + stop.name +
                                     " after sorting c:\\big\\files.bbs: its new listing was"
                                     " kept; the areas after it were not sorted\n";
      const std::string before = "kestrune: stopped by " + stop.name +
                                 " before it sorted any area: every listing was kept as it"
                                 " stood\n";
      if (errors == in_area) {
        ++stopped_in_the_area;
        EXPECT_EQ(big, *big_) << "stopped in the area, its listing is as it was";
      } else if (errors == after_area) {
        EXPECT_EQ(big, *sorted_);
      } else {
        EXPECT_EQ(errors, before);
        EXPECT_EQ(big, *big_);
      }
      // Nothing is left beside the listing that a later run would take for it.
      EXPECT_TRUE(board.list("big") == std::vector<std::string>{"files.bbs"} ||
                  board.list("big") == (std::vector<std::string>{"files.bak", "files.bbs"}))
          << board.list("big").size() << " names";
    }
  }
  // The moments inside the area were met: a stop there was seen, not only runs that ended.
  EXPECT_GE(stopped_in_the_area, 6);
}

// A second signal while the run stops does not cut the stop short.
TEST_F(StopSignalsE2e, ASecondSignalDoesNotCutTheStopShort) {
  TempFolder board;
  lay(board);
  StartedRun run(board.path());
  wait_for_moment(run, Moment::Writing);
  kill(run.pid(), SIGTERM);
  // The others come while the run stops (the first one has been taken by then).
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int again = 0; again < 20 && run.running(); ++again) {
    kill(run.pid(), SIGINT);
    kill(run.pid(), SIGHUP);
    kill(run.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const int status = run.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(board.read("big/files.bbs"), *big_);
  EXPECT_EQ(board.read("small/files.bbs"), kSmallListing);
  EXPECT_TRUE(run.errors().starts_with("kestrune: stopped by SIGTERM while sorting c:\\big\\"))
      << run.errors();
  // A further run sorts the board.
  EXPECT_EQ(test::run_binary(board.path()).exit_code, 0);
  EXPECT_EQ(board.read("big/files.bbs"), *sorted_);
  EXPECT_EQ(board.read("small/files.bbs"), kSmallSorted);
}

// A run that waits for another run to let a folder go stops too, touching nothing; its
// line says whether areas came after that one.
TEST(StopSignalsWhileWaiting, ARunWaitingForAnotherRunsFolderStops) {
  struct Row {
    const char* what;
    std::string control;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"the board's one area", "c:\\small\\\r\n", "no area came after it"},
      {"an area before another", "c:\\small\\\r\nc:\\other\\\r\n",
       "the areas after it were not sorted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", row.control);
    board.write("small/files.bbs", kSmallListing);
    board.write("other/files.bbs", kSmallListing);
    // Another run holds the folder, as a second board that names it does.
    const int folder = open((board.path() / "small").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    StartedRun run(board.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it waits for the folder
    ASSERT_TRUE(run.running());
    const auto sent = Clock::now();
    kill(run.pid(), SIGTERM);
    const int status = run.wait();
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2)) << "it went on waiting";
    close(folder);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(run.errors(),
              "kestrune: warning: the folder of c:\\small\\files.bbs is held: process " +
                  std::to_string(getpid()) +
                  " (kestrune_tests), which is no kestrune run, holds a lock on it; waiting for "
                  "it up to 5 minutes\n"
                  "kestrune: stopped by SIGTERM while sorting c:\\small\\files.bbs: its listing "
                  "was kept under its name as it stands, unsorted; " +
                  row.after + "\n");
    EXPECT_EQ(board.list("small"), std::vector<std::string>{"files.bbs"});
    EXPECT_EQ(board.read("small/files.bbs"), kSmallListing);
    EXPECT_EQ(board.list("other"), std::vector<std::string>{"files.bbs"});
  }
}

}  // namespace
}  // namespace kestrune
