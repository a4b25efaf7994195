// The dry platform of a check: every deletion and rename answers what the real call
// answers and is then seen in its view alone; a new file's bytes are told at its
// close, beside the file they take the place of; nothing on the disk changes.
#include "listing/dry_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "listing/board_check.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;

// What the dry platform told of the new files closed.
struct ClosedFiles final : DryWrites {
  // Copies the three views into strings, so the record can be checked after the call whatever
  // becomes of the bytes they pointed at.
  void new_file_closed(std::string_view name, std::string_view replaced,
                       std::string_view written) override {
    closed.push_back({std::string(name), std::string(replaced), std::string(written)});
  }
  struct Closed {
    std::string name, replaced, written;
  };
  // In the order of the closes; both dry platforms of the first test share one such list, and only
  // the first of them creates a file.
  std::vector<Closed> closed;
};

// Takes a snapshot of the whole board: each path relative to its root, with the file's bytes.
// Folders go in under a marker, so comparing two snapshots also catches a folder made or removed,
// not just changed bytes.
std::map<std::string, std::string> files_of(const TempFolder& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    const std::string relative = entry.path().lexically_relative(board.path()).string();
    files[relative] = entry.is_regular_file() ? board.read(relative) : "(not a file)";
  }
  return files;
}

// Reads through the Platform interface alone, so what comes back is the view of the platform
// passed in and not what lies on the disk. A name that cannot be opened fails the test and gives a
// marker text, and no read is tried on it.
std::string read_all(Platform& platform, std::string_view name) {
  const auto opened = platform.open_file(name, OpenAccess::ReadOnly);
  EXPECT_TRUE(opened.ok()) << name;
  if (!opened.ok()) return "(not opened)";
  std::string bytes;
  // Smaller than the listings read here, so that one file takes several reads: the 10 bytes of
  // "ZIP, ARC" with their line ends come as 7, then 3, then 0. The platform has to keep its place
  // in the file between them.
  std::uint8_t block[7];
  // A read of 0 bytes is the end of the file. A failed read ends the loop too and shows as missing
  // bytes in the caller's comparison.
  for (auto got = platform.read(opened.value, block); got.ok() && got.value != 0;
       got = platform.read(opened.value, block))
    bytes.append(reinterpret_cast<const char*>(block), got.value);
  EXPECT_TRUE(platform.close(opened.value).ok());
  return bytes;
}

// Any failure of the search counts as not found; a test that needs the kind of failure asks
// attributes() instead.
bool found(Platform& platform, std::string_view name) {
  DirectorySearch search;
  return platform.find_first(name, search).ok();
}

// The DOS names of the files the board writes as area/files.bbs and area/files.bak.
constexpr std::string_view kListing = "C:\\AREA\\FILES.BBS";
constexpr std::string_view kBackup = "C:\\AREA\\FILES.BAK";

TEST(DryPlatform, AnswersAsTheRealCallAndChangesOnlyItsView) {
  TempFolder board;
  board.write("area/files.bbs", "ZIP\r\nARC\r\n");
  board.write("area/files.bak", "OLD\r\n");
  board.write("area/locked.zip", "x");
  board.set_read_only("area/locked.zip");
  board.make_folder("area/inner");
  // Taken once the board is complete, read-only mark and inner folder included, as every later
  // comparison is with this state.
  const auto before = files_of(board);
  BoardRuntime b(board);
  ClosedFiles closed;
  DryPlatform dry(b.platform, closed);

  // Each refused the same by the real platform, which changes nothing either.
  struct Refusal {
    const char* what;
    std::function<PlatformStatus(Platform&)> call;
    FailureKind kind;
    RefusalCause cause;
  };
  // Only the read-only file has a cause of its own. A folder or a name in the way is AccessDenied
  // as well, but with no cause, so kind and cause are both compared.
  const std::vector<Refusal> refusals = {
      {"deleting a read-only file",
       [](Platform& p) { return p.delete_file("C:\\AREA\\LOCKED.ZIP"); }, FailureKind::AccessDenied,
       RefusalCause::FileReadOnly},
      {"deleting a folder", [](Platform& p) { return p.delete_file("C:\\AREA\\INNER"); },
       FailureKind::AccessDenied, RefusalCause::None},
      {"deleting what is not there",
       [](Platform& p) { return p.delete_file("C:\\AREA\\NONE.ZIP"); }, FailureKind::FileNotFound,
       RefusalCause::None},
      {"renaming onto a name in the way",
       [](Platform& p) { return p.rename_file(kListing, kBackup); }, FailureKind::AccessDenied,
       RefusalCause::None},
      {"renaming onto a folder",
       [](Platform& p) { return p.rename_file(kListing, "C:\\AREA\\INNER"); },
       FailureKind::AccessDenied, RefusalCause::None},
      {"renaming what is not there",
       [](Platform& p) { return p.rename_file("C:\\AREA\\NONE.ZIP", "C:\\AREA\\X.ZIP"); },
       FailureKind::FileNotFound, RefusalCause::None},
      {"renaming to another drive",
       [](Platform& p) { return p.rename_file(kListing, "D:\\FILES.BBS"); },
       FailureKind::NotSameDevice, RefusalCause::None},
      {"renaming in a missing folder",
       [](Platform& p) { return p.rename_file("C:\\GONE\\FILES.BBS", "C:\\GONE\\A.BAK"); },
       FailureKind::PathNotFound, RefusalCause::None},
  };
  for (const Refusal& row : refusals) {
    SCOPED_TRACE(row.what);
    // The real platform works on the same board as the dry one. This holds only because every row
    // is refused: a call that went through would change the disk under the rows after it.
    for (Platform* platform : {static_cast<Platform*>(&dry), static_cast<Platform*>(&b.platform)}) {
      const PlatformStatus status = row.call(*platform);
      EXPECT_EQ(status.kind, row.kind);
      EXPECT_EQ(status.cause, row.cause);
    }
  }
  EXPECT_EQ(files_of(board), before);

  // The steps of an area, as a run takes them.
  ASSERT_TRUE(dry.delete_file(kBackup).ok());
  EXPECT_FALSE(found(dry, kBackup));
  // The table above has this very call refused while the backup stood. It goes through now
  // although FILES.BAK is still on the disk, so the rename must be judged by the view, and the
  // deletion has to come first.
  ASSERT_TRUE(dry.rename_file(kListing, kBackup).ok());
  EXPECT_FALSE(found(dry, kListing));
  EXPECT_TRUE(found(dry, kBackup));
  EXPECT_EQ(dry.attributes(kListing).status.kind, FailureKind::FileNotFound);
  EXPECT_EQ(read_all(dry, kBackup), "ZIP\r\nARC\r\n") << "the backup reads the real listing";
  // The listing's name is free in the view after the rename, while the real file still stands
  // under it.
  const auto made = dry.create_file(kListing);
  ASSERT_TRUE(made.ok());
  const std::string sorted = "ARC\r\nZIP\r\n";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(sorted.data()), sorted.size());
  ASSERT_EQ(dry.write(made.value, bytes).value, sorted.size());
  EXPECT_TRUE(closed.closed.empty()) << "told only at its close";
  ASSERT_TRUE(dry.close(made.value).ok());
  ASSERT_EQ(closed.closed.size(), 1u);
  EXPECT_EQ(closed.closed[0].name, kListing);
  // The replaced bytes are those of the listing on the disk, which the view has by now under the
  // backup's name; they are not the old backup's "OLD".
  EXPECT_EQ(closed.closed[0].replaced, "ZIP\r\nARC\r\n");
  EXPECT_EQ(closed.closed[0].written, sorted);
  EXPECT_EQ(read_all(dry, kListing), sorted) << "the view holds the new listing";
  EXPECT_TRUE(found(dry, kListing));

  // Undone: the names stand as before the rename.
  TempFolder second;
  // This board has no backup, so the rename needs no deletion before it.
  second.write("area/files.bbs", "ONE\r\n");
  BoardRuntime b2(second);
  DryPlatform undo(b2.platform, closed);
  ASSERT_TRUE(undo.rename_file(kListing, kBackup).ok());
  // The present name comes first and the one to return to second, the reverse of the rename above.
  ASSERT_TRUE(undo.rename_back(kBackup, kListing).ok());
  EXPECT_EQ(read_all(undo, kListing), "ONE\r\n");
  EXPECT_FALSE(found(undo, kBackup));

  EXPECT_EQ(files_of(board), before) << "the dry platform changed the board";
  EXPECT_EQ(second.read("area/files.bbs"), "ONE\r\n");
  EXPECT_FALSE(second.exists("area/files.bak"));
}

// A folder a run holds is held against a check too: the check says so at once, and
// a run would wait for it.
TEST(DryPlatform, AFolderARunHoldsIsSaidToBeHeld) {
  TempFolder board;
  // The held area stands first, so the second result shows that the check goes on past it.
  board.write("opus/kestrune.ctl", "c:\\area\\\r\nc:\\free\\\r\n");
  board.write("area/files.bbs", "ZIP\r\nARC\r\n");
  board.write("free/files.bbs", "ARC\r\n");
  // Opens the folder itself, since the lock that stands for a run is taken on the folder and not
  // on a file in it.
  const int folder = ::open((board.path() / "area").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // An flock lock belongs to the open file description, so one taken here conflicts with another
  // open of the folder even in the same process. LOCK_NB makes a set-up that cannot get the lock
  // fail instead of hang.
  ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
  std::vector<AreaCheck> areas;
  {
    BoardRuntime b(board);
    // Copies each result out, as the runtime is gone by the time they are checked.
    check_board(b.rt, nullptr, [&](const AreaCheck& a) { areas.push_back(a); });
  }
  ::close(folder);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].state, AreaCheck::State::FolderHeld);
  EXPECT_EQ(areas[1].state, AreaCheck::State::Sorted);
  EXPECT_EQ(board.read("area/files.bbs"), "ZIP\r\nARC\r\n");
}

}  // namespace
}  // namespace kestrune
