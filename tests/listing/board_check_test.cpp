// The check of a board: each area's state as a run would find it, in agreement with
// what a run then does to its bytes; the control file held against runs only; and
// nothing on the board changed.
#include "listing/board_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "listing/run_driver.h"
#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;
using State = AreaCheck::State;

// Every file of the board with its bytes.
std::map<std::string, std::string> files_of(const TempFolder& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    const std::string relative = entry.path().lexically_relative(board.path()).string();
    files[relative] = entry.is_regular_file() ? board.read(relative) : "(folder)";
  }
  return files;
}

std::vector<AreaCheck> check(BoardRuntime& b, BoardCheck* board_result = nullptr) {
  std::vector<AreaCheck> areas;
  const BoardCheck result =
      check_board(b.rt, nullptr, [&](const AreaCheck& a) { areas.push_back(a); });
  if (board_result != nullptr) *board_result = result;
  return areas;
}

TEST(BoardCheck, EachListingIsSortedExactlyWhenARunWouldWriteItAgainByteForByte) {
  struct Row {
    const char* what;
    std::string listing;
    State state;
    std::size_t moved_entries;
    std::size_t headers_moved;
  };
  const std::vector<Row> rows = {
      {"sorted", " head\r\nARC.EXE  a\r\n             more\r\nZIP.EXE  z\r\n", State::Sorted, 0, 0},
      {"an empty listing", "", State::Sorted, 0, 0},
      {"entries out of order", "ZIP.EXE  z\r\nARC.EXE  a\r\nMID.EXE  m\r\n", State::Reorder, 3, 0},
      {"a header after an entry", "ARC.EXE  a\r\n late\r\n", State::Reorder, 0, 1},
      {"lines ending in CR alone", "ARC.EXE  a\rZIP.EXE  z\r", State::Rewrite, 0, 0},
      {"no line end at the end", "ARC.EXE  a\r\nZIP.EXE  z", State::Rewrite, 0, 0},
      {"a NUL byte", "ARC.EXE  a\0\r\n", State::Rewrite, 0, 0},
      {"text after a Ctrl-Z", "ARC.EXE  a\r\n\x1a junk", State::Rewrite, 0, 0},
      {"LF line ends", "ZIP.EXE  z\nARC.EXE  a\n", State::LoneLf, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", row.listing);
    const auto before = files_of(board);
    {
      BoardRuntime b(board);
      const std::vector<AreaCheck> areas = check(b);
      ASSERT_EQ(areas.size(), 1u);
      EXPECT_EQ(areas[0].state, row.state);
      EXPECT_EQ(areas[0].counts.moved_entries, row.moved_entries);
      EXPECT_EQ(areas[0].counts.headers_moved, row.headers_moved);
      EXPECT_EQ(areas[0].names.listing_path, "c:\\area\\files.bbs");
    }
    EXPECT_EQ(files_of(board), before) << "the check changed the board";

    BoardRuntime runner(board);
    ASSERT_EQ(run(runner.rt), RunOutcome::Completed);
    const bool unchanged = board.read("area/files.bbs") == row.listing;
    EXPECT_EQ(unchanged, row.state == State::Sorted) << printable(board.read("area/files.bbs"));
  }
}

TEST(BoardCheck, AreasAsARunWouldMeetThem) {
  struct Row {
    const char* what;
    std::string prefix;
    std::vector<std::pair<std::string, std::string>> files;  // "/" at the end: a folder
    State state;
    RunError failure;
  };
  const std::string sorted = "ARC.EXE  a\r\n";
  const std::vector<Row> rows = {
      {"a backup only", "c:\\area\\", {{"area/files.bak", sorted}}, State::BackupOnly, {}},
      {"no listing",
       "c:\\area\\",
       {{"area/", ""}},
       State::NoListing,
       {err::kBadFileNameOrNumber, at::ReaderEndOfFile}},
      {"a missing folder",
       "c:\\gone\\",
       {},
       State::MissingFolder,
       {err::kPathNotFound, at::RenameListing}},
      {"a folder named files.bak",
       "c:\\area\\",
       {{"area/files.bbs", sorted}, {"area/files.bak/", ""}},
       State::Fails,
       {err::kFileAlreadyExists, at::RenameListing}},
      {"no trailing backslash",
       "c:\\area",
       {{"area/files.bbs", sorted}},
       State::Fails,
       {err::kBadFileName, at::DeleteBackup}},
      {"a wildcard",
       "c:\\area\\*",
       {{"area/files.bbs", sorted}},
       State::Fails,
       {err::kBadFileName, at::DeleteBackup}},
      {"a drive that does not exist",
       "q:area\\",
       {},
       State::Fails,
       {err::kDeviceUnavailable, at::DeleteBackup}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", row.prefix + "\r\n");
    for (const auto& [name, bytes] : row.files) {
      if (name.ends_with('/')) {
        board.make_folder(name);
      } else {
        board.write(name, bytes);
      }
    }
    const auto before = files_of(board);
    BoardRuntime b(board);
    const std::vector<AreaCheck> areas = check(b);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].state, row.state);
    if (row.state != State::BackupOnly) {
      EXPECT_EQ(areas[0].failure.code, row.failure.code);
      EXPECT_EQ(areas[0].failure.address, row.failure.address);
    }
    EXPECT_EQ(files_of(board), before) << "the check changed the board";
  }

  // A read-only backup beside a listing: the run's deletion would refuse it.
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", sorted);
  board.write("area/files.bak", sorted);
  board.set_read_only("area/files.bak");
  BoardRuntime b(board);
  const std::vector<AreaCheck> areas = check(b);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].state, State::Fails);
  EXPECT_EQ(areas[0].failure.code, err::kPathFileAccessError);
  EXPECT_EQ(areas[0].failure.address, at::DeleteBackup);
}

TEST(BoardCheck, TheControlFileIsHeldAgainstRunsAndItsFailuresAreARunsToo) {
  TempFolder board;
  board.write("area/files.bbs", "ARC.EXE  a\r\n");
  board.make_folder("opus");
  {
    SCOPED_TRACE("no control file");
    BoardRuntime b(board);
    BoardCheck result;
    EXPECT_TRUE(check(b, &result).empty());
    EXPECT_EQ(result.state, BoardCheck::State::Fails);
    EXPECT_EQ(result.failure.code, err::kBadFileNameOrNumber);
    EXPECT_EQ(result.failure.address, at::ControlEndOfFile);
  }
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\area\\\r\n   ");
  {
    SCOPED_TRACE("a run holds the board");
    BoardRuntime b(board);
    b.platform.add({PlatformCall::HoldForReading, 1,
                    PlatformStatus::failed(FailureKind::SharingViolation), std::nullopt});
    BoardCheck result;
    EXPECT_TRUE(check(b, &result).empty()) << "no area is read";
    EXPECT_EQ(result.state, BoardCheck::State::Busy);
    EXPECT_EQ(b.platform.calls(PlatformCall::Read), 0);
  }
  {
    SCOPED_TRACE("a last line of spaces: both areas checked, then the run's failure");
    BoardRuntime b(board);
    BoardCheck result;
    EXPECT_EQ(check(b, &result).size(), 2u);
    EXPECT_EQ(result.state, BoardCheck::State::Fails);
    EXPECT_EQ(result.failure.code, err::kInputPastEnd);
    EXPECT_EQ(result.failure.address, at::ReadAreaPrefix);
    EXPECT_TRUE(b.rt.channels.find(1) == nullptr) << "the control file is closed";
  }
  {
    SCOPED_TRACE("a listing the host refuses to read");
    BoardRuntime b(board);
    b.platform.add(
        {PlatformCall::Read, 2, PlatformStatus::failed(FailureKind::AccessDenied), std::nullopt});
    const std::vector<AreaCheck> areas = check(b);
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas[0].state, State::Fails);
    EXPECT_EQ(areas[0].failure.code, err::kPathFileAccessError);
  }
}

}  // namespace
}  // namespace kestrune
