// The built program while a board's upload processor adds to an area's listing, as
// it does whenever a caller uploads, also during the nightly run: a line appended to
// files.bbs, a new files.bbs copied in, a line written through a handle opened on
// the old listing before the run. After a further run every line of the previous
// listing and every line added is in files.bbs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/started_run.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

const std::string kUpload = "NEWFILE.ZIP 1234 uploaded\r\n";

// A listing of n entries in no order, with a header; large enough that a run takes a
// while.
std::string listing_of(int n) {
  std::mt19937 random(17);
  std::string out = " The games area\r\n";
  for (int i = 0; i < n; ++i) {
    out += "G" + std::to_string(random() % 10000000) + ".ZIP  game " + std::to_string(i) + "\r\n";
    if (random() % 3 == 0) out += std::string(13, ' ') + "with a line more\r\n";
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every line of `wanted` is among the lines of `text`, as often as it is in `wanted`.
bool holds_every_line(const std::string& text, const std::string& wanted) {
  const auto have = lines_of(text);
  const auto need = lines_of(wanted);
  return std::includes(have.begin(), have.end(), need.begin(), need.end());
}

void wait_until_exists(const fs::path& path, test::StartedRun& run) {
  while (!fs::exists(path) && run.running()) {
  }
}

// The position of the run's descriptor open on the file, if it has one.
std::optional<std::uintmax_t> position_of(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(fd.path(), error) != file) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd.path().filename().string());
    std::string key;
    std::uintmax_t position = 0;
    if (info >> key >> position && key == "pos:") return position;
  }
  return std::nullopt;
}

// Until the run has read the file to its end (or is over).
void wait_until_read(const fs::path& file, test::StartedRun& run) {
  const std::uintmax_t size = fs::file_size(file);
  while (run.running()) {
    const auto position = position_of(run.pid(), file);
    if (position && *position >= size) break;
  }
}

enum class Upload { Append, Copy, ThroughOldHandle };

struct Trial {
  bool name_was_free = false;  // the upload found files.bbs taken away by the run
};

// One run of the program with an upload as soon as files.bak appears.
Trial run_with_an_upload(const TempFolder& board, Upload upload, const std::string& listing) {
  fs::remove_all(board.path() / "area");
  board.write("area/files.bbs", listing);
  const fs::path bbs = board.path() / "area/files.bbs";
  const fs::path bak = board.path() / "area/files.bak";
  Trial trial;
  // An upload processor that keeps the listing open writes through its old handle.
  const int old_handle = open(bbs.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  EXPECT_GE(old_handle, 0);
  test::StartedRun run(board.path());
  wait_until_exists(bak, run);
  // Through the old handle: once the run has read the old listing to its end, so that
  // only what it takes in afterwards can keep the line.
  if (upload == Upload::ThroughOldHandle) wait_until_read(bak, run);
  trial.name_was_free = !fs::exists(bbs);
  switch (upload) {
    case Upload::Append: {  // printf '...' >> files.bbs
      const int fd = open(bbs.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
      EXPECT_EQ(write(fd, kUpload.data(), kUpload.size()), static_cast<ssize_t>(kUpload.size()));
      close(fd);
      break;
    }
    case Upload::Copy: {  // cp upload.bbs files.bbs
      const int fd = open(bbs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(write(fd, kUpload.data(), kUpload.size()), static_cast<ssize_t>(kUpload.size()));
      close(fd);
      break;
    }
    case Upload::ThroughOldHandle:
      EXPECT_EQ(write(old_handle, kUpload.data(), kUpload.size()),
                static_cast<ssize_t>(kUpload.size()));
      break;
  }
  close(old_handle);
  const int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return trial;
}

TEST(UploadsDuringARun, NoLineOfTheListingNorOfTheUploadIsLost) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(60000);
  struct Row {
    const char* what;
    Upload upload;
  };
  const std::vector<Row> rows = {
      {"a line appended (>>)", Upload::Append},
      {"a new files.bbs copied in (cp)", Upload::Copy},
      {"a line written through a handle opened before the run", Upload::ThroughOldHandle},
  };
  for (const Row& row : rows) {
    int while_free = 0;
    const int tries = 5;
    for (int i = 0; i < tries; ++i) {
      SCOPED_TRACE(std::string(row.what) + ", try " + std::to_string(i));
      const Trial trial = run_with_an_upload(board, row.upload, listing);
      while_free += trial.name_was_free ? 1 : 0;
      const auto again = test::run_binary(board.path());
      EXPECT_EQ(again.stdout_bytes.find(" in line 0 of module"), std::string::npos)
          << printable(again.stdout_bytes);
      const std::string now = board.read("area/files.bbs");
      EXPECT_TRUE(holds_every_line(now, listing)) << "a line of the listing is lost";
      EXPECT_TRUE(holds_every_line(now, kUpload)) << "the upload is lost";
      EXPECT_EQ(board.list("area"), (std::vector<std::string>{"files.bak", "files.bbs"}));
    }
    std::printf("%s: %d of %d uploads came while files.bbs was taken away\n", row.what, while_free,
                tries);
    std::fflush(stdout);
    EXPECT_GT(while_free, 0) << "no upload came in the middle of a run";
  }
}

TEST(UploadsDuringARun, AnUploadAfterARunWasKilledIsKeptWithTheListing) {
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  const std::string listing = listing_of(60000);
  int killed_while_taken_away = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    fs::remove_all(board.path() / "area");
    board.write("area/files.bbs", listing);
    const fs::path bbs = board.path() / "area/files.bbs";
    {
      test::StartedRun run(board.path());
      wait_until_exists(board.path() / "area/files.bak", run);
      run.kill_now();
      run.wait();
    }
    if (fs::exists(bbs)) continue;  // killed after the new listing took its name
    ++killed_while_taken_away;
    const int fd = open(bbs.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    EXPECT_EQ(write(fd, kUpload.data(), kUpload.size()), static_cast<ssize_t>(kUpload.size()));
    close(fd);
    const auto again = test::run_binary(board.path());
    EXPECT_EQ(again.stdout_bytes.find(" in line 0 of module"), std::string::npos)
        << printable(again.stdout_bytes);
    EXPECT_NE(again.stderr_bytes.find("held the listing of a run that was cut off"),
              std::string::npos)
        << again.stderr_bytes;
    const std::string now = board.read("area/files.bbs");
    EXPECT_TRUE(holds_every_line(now, listing)) << "a line of the listing is lost";
    EXPECT_TRUE(holds_every_line(now, kUpload)) << "the upload is lost";
    // And it stays so: the next run sorts the board as any other.
    test::run_binary(board.path());
    EXPECT_TRUE(holds_every_line(board.read("area/files.bbs"), listing + kUpload));
  }
  std::printf("killed %d of 5 runs while the listing was taken away\n", killed_while_taken_away);
  std::fflush(stdout);
  EXPECT_GT(killed_while_taken_away, 0);
}

}  // namespace
}  // namespace kestrune
