// The check of a board: each area's state as a run would find it, in agreement with
// what a run then does to its bytes; the control file held against runs only; and
// nothing on the board changed.
#include "listing/board_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "listing/run_driver.h"
#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::code_of;
using test::printable;
using test::TempFolder;
using State = AreaCheck::State;
using namespace std::string_literals;

// Every file of the board with its bytes.
std::map<std::string, std::string> files_of(const TempFolder& board) {
  // The map is keyed by path, so two snapshots compare equal whatever order the directory walk
  // returns the files in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    const std::string relative = entry.path().lexically_relative(board.path()).string();
    // A folder gets a fixed marker in place of bytes, so a folder that appears, disappears or
    // turns into a file shows up as a difference too. Times and attributes are not compared.
    files[relative] = entry.is_regular_file() ? board.read(relative) : "(folder)";
  }
  return files;
}

// Runs the check and collects the areas in the order the callback reports them. The verdict on the
// whole board is handed out only when the caller passes a place for it.
std::vector<AreaCheck> check(BoardRuntime& b, BoardCheck* board_result = nullptr) {
  std::vector<AreaCheck> areas;
  const BoardCheck result =
      check_board(b.rt, nullptr, [&](const AreaCheck& a) { areas.push_back(a); });
  if (board_result != nullptr) *board_result = result;
  return areas;
}

// What the run told of its end, and of each area it went on after (keep_going).
class EndSeen final : public RunObserver {
 public:
  void ended_with_report(const RunError& error, const AreaNames*, bool) override { error_ = error; }
  void area_failed(const RunError& error, const AreaNames& area, bool) override {
    failed_.emplace_back(area.prefix, error);
  }
  std::optional<RunError> error_;
  std::vector<std::pair<std::string, RunError>> failed_;
};

// A board of areas c:\a1\, c:\a2\, ... each made by its function.
using AreaMaker = std::function<void(const TempFolder& board, const std::string& folder)>;

AreaMaker listing(std::string bytes) {
  return [bytes](const TempFolder& b, const std::string& f) { b.write(f + "/files.bbs", bytes); };
}

void make_board(const TempFolder& board, const std::vector<AreaMaker>& areas) {
  std::string control;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::string folder = "a" + std::to_string(i + 1);
    control += "c:\\" + folder + "\\\r\n";
    areas[i](board, folder);
  }
  board.write("opus/kestrune.ctl", control);
}

// Whether a listing is there to read (a link that leads nowhere is none).
bool listing_there(const TempFolder& board, const std::string& listing) {
  return std::filesystem::is_regular_file(board.path() / listing);
}

// How the board is run after the check (which looks at every area, as a run with -k).
struct CheckAndRun {
  bool keep_going = false;
};

// Checks the board, then runs on it, and holds each area's state against what the run
// did there: `sorted` exactly when the run wrote the listing back byte for byte; a
// change exactly where the check's new bytes are what the run wrote; a failure exactly
// where the run ended with that report (with keep_going: where it reported and went
// on, leaving the area as it was); any state after a failure, for a run without
// keep_going, where the run left the area as it was. A control file the run cannot
// read is the board's failure in both. Returns the states.
std::vector<State> check_against_a_run(const TempFolder& board, std::size_t areas,
                                       CheckAndRun how = {}) {
  std::vector<std::string> before(areas);
  std::vector<bool> had_listing(areas);
  for (std::size_t i = 0; i < areas; ++i) {
    const std::string listing = "a" + std::to_string(i + 1) + "/files.bbs";
    had_listing[i] = listing_there(board, listing);
    if (had_listing[i]) before[i] = board.read(listing);
  }
  const auto files = files_of(board);
  std::vector<AreaCheck> checked;
  BoardCheck board_checked;
  {
    BoardRuntime b(board);
    board_checked = check_board(
        b.rt, nullptr, [&](const AreaCheck& a) { checked.push_back(a); },
        CheckOptions{.keep_bytes = true, .entry_names = false});
  }
  EXPECT_EQ(files_of(board), files) << "the check changed the board";

  BoardRuntime runner(board, RunSettings{.keep_going = how.keep_going});
  EndSeen end;
  const RunOutcome outcome = run(runner.rt, &end);
  if (board_checked.state != BoardCheck::State::Read) {
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(outcome, RunOutcome::EndedWithReport);
    EXPECT_TRUE(end.error_);
    if (end.error_) {
      EXPECT_EQ(end.error_->code, board_checked.failure.code);
      EXPECT_EQ(end.error_->address, board_checked.failure.address);
    }
    EXPECT_EQ(files_of(board), files) << "the run changed a board it could not read";
    return {};
  }
  EXPECT_EQ(checked.size(), areas);
  std::vector<State> states;
  std::size_t failures = 0;
  std::size_t left = 0;  // areas a run leaves as they stand, unsorted
  for (const AreaCheck& a : checked) {
    SCOPED_TRACE(a.names.prefix);
    states.push_back(a.state);
    // c:\aN\ is area N: one left changing is told at the end of the run.
    const std::size_t i = std::stoul(a.names.prefix.substr(4)) - 1;
    const std::string listing = "a" + std::to_string(i + 1) + "/files.bbs";
    const std::string after = listing_there(board, listing) ? board.read(listing) : "(none)";
    const std::string as_it_was = had_listing[i] ? before[i] : "(none)";
    if (failures != 0 && !how.keep_going) {
      EXPECT_EQ(after, as_it_was) << "a run reached it";
      continue;
    }
    switch (a.state) {
      case State::Sorted:
        EXPECT_TRUE(had_listing[i]);
        EXPECT_EQ(after, before[i]) << "sorted, yet the run changed it";
        EXPECT_EQ(a.new_bytes, before[i]);
        break;
      case State::LoneLf:
        if (a.bytes_unchanged) {
          EXPECT_EQ(after, before[i]) << "its bytes unchanged, yet the run changed them";
          EXPECT_EQ(a.new_bytes, before[i]);
          break;
        }
        [[fallthrough]];
      case State::Reorder:
      case State::Upkeep:
      case State::Rewrite:
      case State::BackupOnly:
        EXPECT_NE(after, as_it_was) << "the run left it as it was";
        EXPECT_EQ(a.new_bytes, after) << "the check's new bytes are not the run's";
        EXPECT_EQ(a.current_bytes,
                  had_listing[i] ? before[i] : board.read(listing.substr(0, 3) + "files.bak"));
        break;
      case State::NoListing:
      case State::MissingFolder:
      case State::Fails:
        ++failures;
        if (!how.keep_going) {
          EXPECT_EQ(outcome, RunOutcome::EndedWithReport);
          EXPECT_TRUE(end.error_);
          if (end.error_) {
            EXPECT_EQ(end.error_->code, a.failure.code);
            EXPECT_EQ(end.error_->address, a.failure.address);
          }
          break;
        }
        // Left whole, as a run that ends there leaves it: an area without either file
        // keeps the empty listing made for it.
        EXPECT_EQ(after, a.state == State::NoListing ? "" : as_it_was);
        EXPECT_GE(end.failed_.size(), failures);
        if (end.failed_.size() >= failures) {
          EXPECT_EQ(end.failed_[failures - 1].first, a.names.prefix);
          EXPECT_EQ(end.failed_[failures - 1].second.code, a.failure.code);
          EXPECT_EQ(end.failed_[failures - 1].second.address, a.failure.address);
        }
        break;
      case State::FolderHeld:
        ADD_FAILURE() << "no other process holds a folder of the board";
        break;
      case State::LeftChanging:
        ++left;
        EXPECT_EQ(after, as_it_was) << "left as it stands, yet the run changed it";
        break;
    }
  }
  if (failures == 0) {
    EXPECT_EQ(outcome, left == 0 ? RunOutcome::Completed : RunOutcome::CompletedWithAreasLeft);
  } else if (how.keep_going) {
    EXPECT_EQ(outcome, RunOutcome::AreasFailed);
    EXPECT_EQ(end.failed_.size(), failures);
    EXPECT_FALSE(end.error_);
  }
  return states;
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
      {"a NUL byte", "ARC.EXE  a\0\r\n"s, State::Rewrite, 0, 0},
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

  // Every state the check can give, on boards of several areas, held against a run.
  const AreaMaker sorted = listing(" head\r\nARC.EXE  a\r\nZIP.EXE  z\r\n");
  const AreaMaker unsorted = listing("ZIP.EXE  z\r\n             more\r\nARC.EXE  a\r\n");
  const AreaMaker backup_only = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bak", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  };
  const AreaMaker no_listing = [](const TempFolder& b, const std::string& f) { b.make_folder(f); };
  const AreaMaker missing = [](const TempFolder&, const std::string&) {};
  const AreaMaker case_twins = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", "ARC.EXE  a\r\n");
    b.write(f + "/FILES.BBS", "ZIP.EXE  z\r\n");
  };
  const AreaMaker read_only_backup = [](const TempFolder& b, const std::string& f) {
    b.write(f + "/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
    b.write(f + "/files.bak", "OLD.ZIP  o\r\n");
    b.set_read_only(f + "/files.bak");
  };
  struct BoardRow {
    const char* what;
    std::vector<AreaMaker> areas;
    std::vector<State> states;
  };
  const std::vector<BoardRow> boards = {
      {"sorted and to do",
       {sorted, unsorted, listing("A.ZIP  a\rB.ZIP  b\r"), backup_only},
       {State::Sorted, State::Reorder, State::Rewrite, State::BackupOnly}},
      {"LF line ends, then a missing folder",
       {listing("B.ZIP  b\nA.ZIP  a\n"), missing, sorted},
       {State::LoneLf, State::MissingFolder, State::Sorted}},
      {"no listing, then two areas a run without -k does not reach",
       {sorted, no_listing, unsorted, sorted},
       {State::Sorted, State::NoListing, State::Reorder, State::Sorted}},
      {"names that differ in case",
       {unsorted, case_twins, unsorted},
       {State::Reorder, State::Fails, State::Reorder}},
      {"a read-only backup", {read_only_backup, unsorted}, {State::Fails, State::Reorder}},
  };
  for (const BoardRow& row : boards) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    make_board(board, row.areas);
    EXPECT_EQ(check_against_a_run(board, row.areas.size()), row.states);
  }
}

// A FIFO (named pipe) at the board's path: no file a search finds or a run opens.
void make_fifo(const TempFolder& board, const std::string& relative) {
  ASSERT_EQ(::mkfifo((board.path() / relative).c_str(), 0644), 0) << relative;
}

// Areas that hold what a board holds besides plain listings: special files, links,
// read-only and foreign-owned files, folders where files belong, missing folders.
std::vector<AreaMaker> special_areas() {
  const std::string listing = "ZIP.EXE  z\r\nARC.EXE  a\r\n";
  const auto in = [](const std::string& f, const char* name) { return f + "/" + name; };
  return {
      [=](const TempFolder& b, const std::string& f) {  // a FIFO as the listing
        b.make_folder(f);
        make_fifo(b, in(f, "files.bbs"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a FIFO as the backup
        b.write(in(f, "files.bbs"), listing);
        make_fifo(b, in(f, "files.bak"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a FIFO as the backup alone
        b.make_folder(f);
        make_fifo(b, in(f, "files.bak"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a link to a listing elsewhere
        b.write(f + "-elsewhere.bbs", listing);
        b.make_folder(f);
        std::filesystem::create_symlink("../" + f + "-elsewhere.bbs",
                                        b.path() / in(f, "files.bbs"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a listing linked to its backup
        b.write(in(f, "files.bak"), listing);
        std::filesystem::create_symlink("files.bak", b.path() / in(f, "files.bbs"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a link leading nowhere as backup
        b.write(in(f, "files.bbs"), listing);
        std::filesystem::create_symlink("nowhere.bak", b.path() / in(f, "files.bak"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a read-only listing
        b.write(in(f, "files.bbs"), listing);
        b.set_read_only(in(f, "files.bbs"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a read-only backup alone
        b.write(in(f, "files.bak"), listing);
        b.set_read_only(in(f, "files.bak"));
      },
      [=](const TempFolder& b, const std::string& f) {  // a listing another user owns
        b.write(in(f, "files.bbs"), listing);
        b.write(in(f, "files.bak"), "OLD.ZIP  o\r\n");
        for (const char* name : {"files.bbs", "files.bak"})
          ASSERT_EQ(::lchown((b.path() / in(f, name)).c_str(), 65534, 65534), 0);
      },
      [=](const TempFolder& b, const std::string& f) {  // a folder named files.bbs
        b.make_folder(in(f, "files.bbs"));
        b.write(in(f, "files.bak"), listing);
      },
      [](const TempFolder&, const std::string&) {},                         // a missing folder
      [](const TempFolder& b, const std::string& f) { b.make_folder(f); },  // no listing
  };
}

// A control file that the run cannot read: a folder or a FIFO in its place.
void make_unreadable_control_file(const TempFolder& board, bool fifo) {
  std::filesystem::remove(board.path() / "opus/kestrune.ctl");
  if (fifo) {
    make_fifo(board, "opus/kestrune.ctl");
  } else {
    board.make_folder("opus/kestrune.ctl");
  }
}

// Boards made at random from the pieces a listing is made of, and from what a board
// holds besides (special files, links, read-only and foreign-owned listings, missing
// folders, a control file that cannot be read): the check's word for each area agrees
// with what a run then does to it, with -k and without.
TEST(BoardCheck, GeneratedBoardsAgreeWithARun) {
  const std::vector<std::string> pieces = {"ARC.EXE  a\r\n",
                                           "ZIP.EXE  z\r\n",
                                           "MID.ZIP  m\r\n",
                                           " header\r\n",
                                           std::string(13, ' ') + "more\r\n",
                                           "\r\n",
                                           "\tTAB\r\n",
                                           "B.ZIP  b\r",
                                           "NUL.ZIP \0n\r\n"s,
                                           "LF.ZIP  l\n",
                                           "arc.exe  lower\r\n",
                                           "ARC.EXE  twin\r\n"};
  std::mt19937 random(29);
  std::map<State, int> seen;
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE("board " + std::to_string(n));
    TempFolder board;
    std::vector<AreaMaker> areas;
    for (auto a = 1 + random() % 3; a > 0; --a) {
      std::string bytes;
      for (auto p = random() % 6; p > 0; --p)
        bytes += pieces[random() % pieces.size()];
      if (random() % 5 == 0) bytes += "LAST.ZIP  no line end";
      if (random() % 7 == 0) bytes += "\x1a tail";
      if (random() % 9 == 0) {
        areas.push_back([bytes](const TempFolder& b, const std::string& f) {
          b.write(f + "/files.bak", bytes);
        });
      } else {
        areas.push_back(listing(bytes));
      }
    }
    make_board(board, areas);
    for (const State state : check_against_a_run(board, areas.size()))
      ++seen[state];
  }
  for (const State state :
       {State::Sorted, State::Reorder, State::Rewrite, State::LoneLf, State::BackupOnly})
    EXPECT_GT(seen[state], 0) << "the generated boards never gave state "
                              << static_cast<int>(state);

  const std::vector<AreaMaker> special = special_areas();
  const AreaMaker plain = listing("B.ZIP  b\r\nA.ZIP  a\r\n");
  std::map<State, int> seen_special;
  int unreadable = 0;
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE("board with special files " + std::to_string(n));
    std::vector<AreaMaker> areas;
    for (auto a = 1 + random() % 4; a > 0; --a)
      areas.push_back(random() % 4 == 0 ? plain : special[random() % special.size()]);
    const bool keep_going = random() % 2 == 0;
    SCOPED_TRACE(keep_going ? "with -k" : "without -k");
    TempFolder board;
    make_board(board, areas);
    if (random() % 10 == 0) {
      make_unreadable_control_file(board, random() % 2 == 0);
      ++unreadable;
    }
    for (const State state :
         check_against_a_run(board, areas.size(), CheckAndRun{.keep_going = keep_going}))
      ++seen_special[state];
  }
  EXPECT_GT(unreadable, 0);
  for (const State state :
       {State::Reorder, State::BackupOnly, State::NoListing, State::MissingFolder, State::Fails})
    EXPECT_GT(seen_special[state], 0)
        << "the boards with special files never gave state " << static_cast<int>(state);
}

// Boards made at random of areas that a run sorts and areas where it fails in
// different ways: the check, looking at every area on its own, agrees with a run with
// -k for every area, and with a run without it up to the first failure, after which
// that run leaves every area as it was.
TEST(BoardCheck, GeneratedBoardsWithFailingAreasAgreeWithARunWithAndWithoutKeepGoing) {
  const std::vector<AreaMaker> good = {
      listing("ZIP.EXE  z\r\nARC.EXE  a\r\n"),
      listing(" head\r\nARC.EXE  a\r\nZIP.EXE  z\r\n"),
      listing("B.ZIP  b\nA.ZIP  a\n"),
      [](const TempFolder& b, const std::string& f) {
        b.write(f + "/files.bak", "D.ZIP  d\r\nC.ZIP  c\r\n");
      },
  };
  const std::vector<AreaMaker> failing = {
      [](const TempFolder&, const std::string&) {},                         // missing folder
      [](const TempFolder& b, const std::string& f) { b.make_folder(f); },  // no listing
      [](const TempFolder& b, const std::string& f) {                       // read-only backup
        b.write(f + "/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
        b.write(f + "/files.bak", "OLD.ZIP  o\r\n");
        b.set_read_only(f + "/files.bak");
      },
      [](const TempFolder& b, const std::string& f) {  // a link that leads nowhere
        b.make_folder(f);
        std::filesystem::create_symlink("nowhere.bbs", b.path() / f / "files.bbs");
      },
      [](const TempFolder& b, const std::string& f) {  // a folder named files.bak
        b.write(f + "/files.bbs", "ZIP.EXE  z\r\n");
        b.make_folder(f + "/files.bak");
      },
  };
  std::mt19937 random(36);
  std::map<State, int> seen;
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE("board " + std::to_string(n));
    std::vector<AreaMaker> areas;
    for (auto a = 2 + random() % 5; a > 0; --a)
      areas.push_back(random() % 3 == 0 ? failing[random() % failing.size()]
                                        : good[random() % good.size()]);
    for (const bool keep_going : {false, true}) {
      SCOPED_TRACE(keep_going ? "with -k" : "without -k");
      TempFolder board;
      make_board(board, areas);
      for (const State state :
           check_against_a_run(board, areas.size(), CheckAndRun{.keep_going = keep_going}))
        ++seen[state];
    }
  }
  for (const State state : {State::NoListing, State::MissingFolder, State::Fails})
    EXPECT_GT(seen[state], 0) << "the generated boards never gave state "
                              << static_cast<int>(state);
}

// Where the user lacks a permission the run's step needs, the check says the report
// that step would meet, not what the run would change.
TEST(BoardCheck, APermissionTheRunLacksIsTheFailureItWouldMeet) {
  struct Row {
    const char* what;
    bool backup;
    FileUse refused;
    PermissionRefusal refusal;
    PlatformStatus status;
    Address address;
  };
  const PlatformStatus denied = PlatformStatus::failed(FailureKind::AccessDenied);
  const std::vector<Row> rows = {
      {"the backup cannot be deleted", true, FileUse::Delete, PermissionRefusal::FolderNotWritable,
       denied, at::DeleteBackup},
      {"the listing cannot be renamed", false, FileUse::Rename,
       PermissionRefusal::FolderNotWritable, denied, at::RenameListing},
      {"a read-only mount", true, FileUse::Delete, PermissionRefusal::ReadOnlyMount,
       PlatformStatus::critical(DeviceFault::WriteProtected), at::DeleteBackup},
      {"the listing cannot be read", false, FileUse::Read, PermissionRefusal::FileNotReadable,
       denied, at::OpenBackup},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
    if (row.backup) board.write("area/files.bak", "OLD.ZIP  o\r\n");
    BoardRuntime b(board);
    b.platform.permissions = [&](std::string_view name, FileUse use) {
      const bool area_file = name.find("\\AREA\\") != std::string_view::npos;
      return area_file && use == row.refused ? PermissionCheck{row.refusal, row.status}
                                             : PermissionCheck{};
    };
    const std::vector<AreaCheck> areas = check(b);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].state, State::Fails);
    EXPECT_EQ(areas[0].refusal, row.refusal);
    EXPECT_EQ(areas[0].failure.address, row.address);
    const FileOperation operation = row.refused == FileUse::Read     ? FileOperation::OpenForInput
                                    : row.refused == FileUse::Delete ? FileOperation::Delete
                                                                     : FileOperation::Rename;
    EXPECT_EQ(areas[0].failure.code, code_of([&] { raise_for(operation, row.status); }));
  }
}

// Where a listing first stands out of order, and where a listing in order first
// differs from what a run writes: the lines as the reader counts them.
TEST(BoardCheck, SaysWhichAndWhere) {
  struct Row {
    const char* what;
    std::string listing;
    std::size_t disorder_line;
    std::string before, after;
    std::size_t header_line;
    FirstDifference::Cause cause;
    std::size_t cause_line;
  };
  using Cause = FirstDifference::Cause;
  const std::vector<Row> rows = {
      {"an entry out of order",
       " h\r\nALPHA.ZIP\r\nZETA.ZIP  z\r\n" + std::string(13, ' ') +
           "more\r\nALPHA.ZIP  a\r\nBETA.ZIP\r\n",
       5, "ZETA.ZIP", "ALPHA.ZIP", 0, Cause::None, 0},
      {"a header after the entries", "A.ZIP\r\nB.ZIP\r\n late\r\n", 0, "", "", 3, Cause::None, 0},
      {"a CR alone", "A.ZIP\r\nB.ZIP\rC.ZIP\r\n", 0, "", "", 0, Cause::CrAlone, 2},
      {"no final line end", "A.ZIP\r\nB.ZIP", 0, "", "", 0, Cause::NoFinalLineEnd, 2},
      {"a NUL byte", "A.ZIP\r\nB.ZIP\r\nC\0.ZIP\r\n"s, 0, "", "", 0, Cause::NulByte, 3},
      {"a Ctrl-Z tail", "A.ZIP\r\n\x1a\r\njunk", 0, "", "", 0, Cause::CtrlZ, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", row.listing);
    BoardRuntime b(board);
    const std::vector<AreaCheck> areas = check(b);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].disorder.line, row.disorder_line);
    EXPECT_EQ(areas[0].disorder.before, row.before);
    EXPECT_EQ(areas[0].disorder.after, row.after);
    EXPECT_EQ(areas[0].first_moved_header_line, row.header_line);
    EXPECT_EQ(areas[0].difference.cause, row.cause);
    EXPECT_EQ(areas[0].difference.line, row.cause_line);
  }
}

// Each row names the error and the step at which a run would stop, and the check has to predict
// both without touching the board.
TEST(BoardCheck, AreasAsARunWouldMeetThem) {
  struct Row {
    const char* what;
    std::string prefix;
    std::vector<std::pair<std::string, std::string>> files;  // "/" at the end: a folder
    State state;
    RunError failure;
  };
  const std::string sorted = "ARC.EXE  a\r\n";
  // The address shows how far a run would get. A bad prefix or drive already fails at the deletion
  // of the backup. A missing folder, or a folder in the place of files.bak, gets past that and
  // fails at the rename. An existing folder without a listing fails later still, at the reader's
  // first question about the end of the file.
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
      // A folder has to be made by its own call, because writing a file under that name would not
      // give the empty folder the row needs.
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
    // A folder with a backup only has a state of its own and its row plans no failure, so there is
    // nothing to compare.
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
  // The attribute is set after the write, as a read-only file could not be filled afterwards.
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
    EXPECT_EQ(b.platform.calls(PlatformCall::OpenFile) + b.platform.calls(PlatformCall::CreateFile),
              b.platform.calls(PlatformCall::Close) + b.platform.calls(PlatformCall::Discard))
        << "every file opened is closed";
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
