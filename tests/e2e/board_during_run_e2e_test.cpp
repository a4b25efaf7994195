// The built program while the board's other programs work on an area's listing, as
// they do whenever a caller uploads or the sysop edits, also during the nightly run:
// upload processors that append by name or move a new copy into place every few
// milliseconds, an editor's save, a second board whose control file names the same
// folders, and changes made after a run was killed. The listing keeps its name for
// the whole run, and a new one takes it only over the file the run read, unchanged:
// afterwards every line that the listing and the other programs wrote is there
// exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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

using test::has_report;
using test::lines_of;
using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

// A listing of `lines` lines in no order, with a header and a blank line.
std::string listing_of(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string out = " The games area\r\n\r\n";
  for (int i = 2; i < lines; ++i) {
    if (random() % 3 == 0) {
      out += std::string(13, ' ') + "with a line more\r\n";
    } else {
      out += "G" + std::to_string(random() % 10000000) + ".ZIP  game " + std::to_string(i) + "\r\n";
    }
  }
  return out;
}

// Whether the two texts hold the same lines, each as often.
bool same_lines(const std::string& a, const std::string& b) {
  return lines_of(a) == lines_of(b);
}

// Writes the whole file by name, as `>` and an editor's save do: cut, then written.
void write_by_name(const fs::path& path, const std::string& bytes, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// An upload processor that adds a line of its own to the listing every 2 ms until it
// is stopped: appended by name (`>>`), or read, added to and moved into place; where
// asked, it puts the upload's file into the folder first.
class Uploader {
 public:
  enum class Way { AppendByName, ReadAddAndMove, RemoveAndCreate };
  Uploader(const fs::path& listing, Way way, bool with_files = false)
      : listing_(listing), way_(way), with_files_(with_files) {
    thread_ = std::thread([this] { work(); });
  }
  ~Uploader() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The lines it added, each ending in CR LF.
  std::string added() const { return added_; }
  int count() const { return count_; }

 private:
  void work() {
    const fs::path copy = listing_.parent_path() / ".upload.tmp";
    while (!stopping_) {
      const std::string name = "UP" + std::to_string(count_) + ".ZIP";
      const std::string line = name + "  uploaded\r\n";
      if (with_files_) TempFolder::write_path(listing_.parent_path() / name, "upload");
      if (way_ == Way::AppendByName) {
        write_by_name(listing_, line, O_APPEND);
      } else if (way_ == Way::RemoveAndCreate) {
        const std::string before = TempFolder::read_path(listing_);
        fs::remove(listing_);
        write_by_name(listing_, before + line, O_TRUNC);
      } else {
        TempFolder::write_path(copy, TempFolder::read_path(listing_) + line);
        fs::rename(copy, listing_);
      }
      added_ += line;
      ++count_;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  fs::path listing_;
  Way way_;
  bool with_files_;
  std::atomic<bool> stopping_ = false;
  std::string added_;
  int count_ = 0;
  std::thread thread_;
};

TEST(BoardDuringARun, UploadsEveryTwoMillisecondsAreNeitherLostNorDoubled) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(200000, 17);
  const fs::path bbs = board.path() / "area/files.bbs";
  struct Row {
    const char* what;
    Uploader::Way way;
  };
  const std::vector<Row> rows = {
      {"appended by name", Uploader::Way::AppendByName},
      {"read, added to and moved into place", Uploader::Way::ReadAddAndMove},
      {"read, removed and made anew", Uploader::Way::RemoveAndCreate},
  };
  for (const Row& row : rows) {
    int uploads_during_runs = 0;
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(std::string(row.what) + ", try " + std::to_string(i));
      fs::remove_all(board.path() / "area");
      board.write("area/files.bbs", listing);
      std::string added;
      {
        test::StartedRun run(board.path());
        Uploader uploader(bbs, row.way);
        const int status = run.wait();
        uploader.stop();
        uploads_during_runs += uploader.count();
        added = uploader.added();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(has_report(run.output())) << printable(run.output()) << run.errors();
      }
      const auto again = test::run_binary(board.path());
      EXPECT_FALSE(has_report(again.stdout_bytes)) << printable(again.stdout_bytes);
      EXPECT_EQ(again.stderr_bytes, "");
      // Compared as sorted lines: a diff of listings this large would take the memory.
      EXPECT_TRUE(same_lines(board.read("area/files.bbs"), listing + added))
          << "a line lost or doubled";
      EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
    }
    std::printf("%s: %d uploads during 5 runs\n", row.what, uploads_during_runs);
    std::fflush(stdout);
    EXPECT_GT(uploads_during_runs, 0);
  }
}

TEST(BoardDuringARun, EachUpkeepOptionKeepsEveryLineOfTheListingAndOfTheUploader) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  // A listing whose every entry has its file, so that --prune leaves none out and
  // --add-unlisted adds none but for what the uploader brings.
  std::string listing = " The area\r\n";
  for (int i = 0; i < 3000; ++i) {
    listing += "F" + std::to_string((i * 7919) % 3000) + ".ZIP  file " + std::to_string(i) + "\r\n";
    if (i % 4 == 0) listing += std::string(13, ' ') + "with a line more\r\n";
  }
  const fs::path bbs = board.path() / "area/files.bbs";
  for (const char* option : {"--add-unlisted", "--prune", "--all-files=c:\\allfiles.txt"}) {
    for (const Uploader::Way way : {Uploader::Way::AppendByName, Uploader::Way::ReadAddAndMove}) {
      SCOPED_TRACE(std::string(option) +
                   (way == Uploader::Way::AppendByName ? ", appended" : ", moved"));
      fs::remove_all(board.path() / "area");
      board.write("area/files.bbs", listing);
      for (int i = 0; i < 3000; ++i)
        board.write("area/F" + std::to_string(i) + ".ZIP", "f");
      std::string added;
      {
        test::StartedRun run(board.path(), 0, 0, {option});
        Uploader uploader(bbs, way, true);
        const int status = run.wait();
        uploader.stop();
        added = uploader.added();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(has_report(run.output())) << printable(run.output()) << run.errors();
      }
      const auto again = test::run_binary(board.path(), {}, {option});
      EXPECT_FALSE(has_report(again.stdout_bytes)) << printable(again.stdout_bytes);
      EXPECT_TRUE(same_lines(board.read("area/files.bbs"), listing + added))
          << "a line lost or doubled";
      if (std::string(option).starts_with("--all-files")) {
        EXPECT_TRUE(same_lines(board.read("allfiles.txt"),
                               " Files of c:\\area\\\r\n" + board.read("area/files.bbs")));
      }
    }
  }
}

// How long a whole run of the board takes here: the shortest of three.
std::chrono::microseconds run_time(const TempFolder& board, const std::function<void()>& reset) {
  std::chrono::microseconds shortest{0};
  for (int i = 0; i < 3; ++i) {
    reset();
    const auto start = std::chrono::steady_clock::now();
    test::StartedRun timing(board.path());
    timing.wait();
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (i == 0 || whole < shortest) shortest = whole;
  }
  return shortest;
}

TEST(BoardDuringARun, AnEditorsSaveAtAnyMomentIsTheListingAfterwards) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(100000, 5);
  // The sysop's edit: the first lines gone, one added.
  const std::string edited =
      listing.substr(listing.find("\r\n", 4000) + 2) + "EDITED.ZIP  added by hand\r\n";
  const fs::path bbs = board.path() / "area/files.bbs";
  const auto reset = [&] {
    fs::remove_all(board.path() / "area");
    board.write("area/files.bbs", listing);
  };
  const auto whole = run_time(board, reset);
  std::mt19937 random(8);
  for (int i = 0; i < 5; ++i) {
    const auto delay =
        std::chrono::microseconds(random() % static_cast<unsigned>(whole.count() + 1));
    SCOPED_TRACE("saved after " + std::to_string(delay.count()) + " us");
    reset();
    {
      test::StartedRun run(board.path());
      std::this_thread::sleep_for(delay);
      write_by_name(bbs, edited, O_TRUNC);  // the editor saves by name
      run.wait();
      EXPECT_FALSE(has_report(run.output())) << printable(run.output());
    }
    const auto again = test::run_binary(board.path());
    EXPECT_FALSE(has_report(again.stdout_bytes)) << printable(again.stdout_bytes);
    EXPECT_TRUE(same_lines(board.read("area/files.bbs"), edited)) << "not the editor's listing";
    const auto once_more = test::run_binary(board.path());
    EXPECT_TRUE(board.read("area/files.bbs") == board.read("area/files.bak")) << "not sorted";
  }
}

TEST(BoardDuringARun, TwoBoardsNamingOneFolderNeverSortItAtOnce) {
  // Board A has its areas on drive C; board B names the same folders on its drive D.
  TempFolder a;
  TempFolder b;
  std::string a_control;
  std::string b_control;
  const int areas = 12;
  std::vector<std::string> listings;
  for (int i = 0; i < areas; ++i) {
    a_control += "c:\\area" + std::to_string(i) + "\\\r\n";
    b_control += "d:\\area" + std::to_string(i) + "\\\r\n";
    listings.push_back(listing_of(20000, static_cast<unsigned>(100 + i)));
  }
  a.write("opus/kestrune.ctl", a_control);
  b.write("opus/kestrune.ctl", b_control);
  for (int t = 0; t < 5; ++t) {
    SCOPED_TRACE("try " + std::to_string(t));
    for (int i = 0; i < areas; ++i) {
      fs::remove_all(a.path() / ("area" + std::to_string(i)));
      a.write("area" + std::to_string(i) + "/files.bbs", listings[static_cast<std::size_t>(i)]);
    }
    {
      test::StartedRun first(a.path());
      test::StartedRun second(b.path(), 0, 0, {"--drive", "D=" + a.path().string()});
      first.wait();
      second.wait();
      EXPECT_FALSE(has_report(first.output())) << printable(first.output());
      EXPECT_FALSE(has_report(second.output())) << printable(second.output());
    }
    for (int i = 0; i < areas; ++i) {
      const std::string folder = "area" + std::to_string(i);
      SCOPED_TRACE(folder);
      const std::string now = a.read(folder + "/files.bbs");
      EXPECT_TRUE(same_lines(now, listings[static_cast<std::size_t>(i)]))
          << "a line lost or doubled";
      EXPECT_EQ(a.list(folder), (std::vector<std::string>{"files.bak", "files.bbs"}));
    }
  }
}

// After a run killed at a random moment, another program (or the sysop) changes the
// listing; the next run takes the listing as it then stands, exactly as a run that was
// never killed would: nothing of the killed run's comes back.
TEST(BoardDuringARun, AfterAKillTheNextRunTakesTheListingAsItStands) {
  struct Row {
    const char* what;
    std::string listing;  // before the killed run
    std::string (*change)(const std::string& now);
  };
  const std::string listing = listing_of(60000, 3);
  const std::vector<Row> rows = {
      {"an upload appended that shares the header and a blank line", listing,
       [](const std::string& now) {
         return now + " The games area\r\n\r\nREUP.ZIP  uploaded again\r\n";
       }},
      {"the listing rewritten by hand", listing,
       [](const std::string&) { return std::string("ONLY.ZIP  what the sysop kept\r\n"); }},
      {"the listing emptied by hand", listing, [](const std::string&) { return std::string(); }},
      {"an upload appended to a listing that ends in Ctrl-Z", listing + "\x1a",
       [](const std::string& now) { return now + "LATE.ZIP  uploaded\r\n"; }},
  };
  for (const Row& row : rows) {
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    const auto reset = [&] {
      fs::remove_all(board.path() / "area");
      board.write("area/files.bbs", row.listing);
    };
    const auto whole = run_time(board, reset);
    std::mt19937 random(21);
    for (int i = 0; i < 4; ++i) {
      const auto delay =
          std::chrono::microseconds(random() % static_cast<unsigned>(whole.count() + 1));
      SCOPED_TRACE(std::string(row.what) + ", killed after " + std::to_string(delay.count()) +
                   " us");
      reset();
      {
        test::StartedRun run(board.path());
        std::this_thread::sleep_for(delay);
        run.kill_now();
        run.wait();
      }
      ASSERT_TRUE(board.exists("area/files.bbs")) << "the name stood empty";
      const std::string changed = row.change(board.read("area/files.bbs"));
      write_by_name(board.path() / "area/files.bbs", changed, O_TRUNC);
      // What a run of a board never killed makes of the same listing.
      TempFolder reference;
      reference.write("opus/kestrune.ctl", "c:\\area\\\r\n");
      reference.write("area/files.bbs", changed);
      test::run_binary(reference.path());

      const auto next = test::run_binary(board.path());
      EXPECT_FALSE(has_report(next.stdout_bytes)) << printable(next.stdout_bytes);
      EXPECT_EQ(next.stderr_bytes, "");
      EXPECT_TRUE(board.read("area/files.bbs") == reference.read("area/files.bbs"))
          << "not what the listing as it stood gives";
      EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
    }
  }
}

}  // namespace
}  // namespace kestrune
