// Deleting every file that matches a name: which host files match, what stays after
// a failure, and which column of the failure table each platform call's failure takes.
#include "files/deletion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "support/doubles/platform_failures.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::code_of;
using test::TempFolder;
using Names = std::vector<std::string>;

// Which host files a name matches, and what a deletion leaves: a board, a name, the
// RunError (0 for none) and the names left in the folder.
TEST(DeleteMatching, DeletesWhatTheNameMatchesAndStopsAtAReadOnlyMatch) {
  struct Row {
    const char* what;
    Names files;      // below bbs/; a name ending in '/' is a folder
    Names read_only;  // of those
    const char* name;
    std::uint16_t code;
    Names left;             // in bbs/
    Names kept_below = {};  // in folders below bbs/
  };
  const std::vector<Row> rows = {
      {"stops at the first read-only match",
       {"a.bak", "b.bak", "c.bak", "d.bak"},
       {"b.bak"},
       "c:\\bbs\\*.bak",
       err::kPathFileAccessError,
       {"b.bak", "c.bak", "d.bak"}},
      {"a prefix with a star deletes every backup, none in a folder below",
       {"files.bak", "OTHER.BAK", "x.bak", "files.bbs", "notes.txt", "games/deep.bak"},
       {},
       "c:\\bbs\\*files.bak",
       0,
       {"files.bbs", "games", "notes.txt"},
       {"games/deep.bak"}},
      {"hidden and long host names and folders are not matched",
       {"files.bak", ".files.bak", ".bak", "longfilename.bak", "files.bakup", "a.b.bak",
        "dir.bak/"},
       {},
       "c:\\bbs\\*.bak",
       0,
       {".bak", ".files.bak", "a.b.bak", "dir.bak", "files.bakup", "longfilename.bak"}},
      {"what is left of those matches nothing",
       {".files.bak", ".bak", "longfilename.bak", "files.bakup", "a.b.bak", "dir.bak/"},
       {},
       "c:\\bbs\\*.*",
       err::kFileNotFound,
       {".bak", ".files.bak", "a.b.bak", "dir.bak", "files.bakup", "longfilename.bak"}},
      {"names that differ only in case are all deleted",
       {"files.bak", "FILES.BAK", "Files.Bak", "files.bbs"},
       {},
       "c:\\bbs\\files.bak",
       0,
       {"files.bbs"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    for (const std::string& name : row.files) {
      if (name.back() == '/') {
        board.make_folder("bbs/" + name.substr(0, name.size() - 1));
      } else {
        board.write("bbs/" + name, name);
      }
    }
    for (const std::string& name : row.read_only)
      board.set_read_only("bbs/" + name);
    BoardRuntime b(board);
    EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, row.name); }), row.code);
    EXPECT_EQ(board.list("bbs"), row.left);
    for (const std::string& name : row.kept_below)
      EXPECT_TRUE(board.exists("bbs/" + name)) << name;
  }
}

// A first run in an area, an area folder or drive that does not exist, a backup that
// is a folder: the deletion finds nothing, and nothing changes.
TEST(DeleteMatching, NothingFoundIsFileNotFound) {
  TempFolder board;
  board.write("bbs/files.bak", "old backup");
  board.make_folder("area/files.bak");
  board.write("area/files.bbs", "listing");
  BoardRuntime b(board);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }), 0);
  for (const char* name : {"c:\\bbs\\files.bak", "c:\\bbs\\nope\\files.bak", "q:\\bbs\\files.bak",
                           "c:\\area\\files.bak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, name); }), err::kFileNotFound);
  }
  EXPECT_EQ(board.list("bbs"), Names{});
  EXPECT_EQ(board.list("area"), (Names{"files.bak", "files.bbs"}));
  // A drive that does not exist, without a leading separator: the name rule refuses it.
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "q:bbs\\files.bak"); }),
            err::kDeviceUnavailable);
}

TEST(DeleteMatching, OpenFilesAreNotDeleted) {
  TempFolder board;
  board.write("bbs/files.bak", "backup");
  BoardRuntime b(board);
  open_channel(b.rt.channels, "c:\\bbs\\files.bak", 2, -1, 1);

  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\files.bak"); }),
            err::kFileAlreadyOpen);
  EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\*.bak"); }),
            err::kFileAlreadyOpen);
  EXPECT_EQ(b.platform.calls(PlatformCall::DeleteFile), 0);
  close_channels(b.rt.channels, {2});
  EXPECT_EQ(board.list("bbs"), (Names{"files.bak"}));
}

// Three matches, of which the platform call under test fails at the second (or the
// search at its first): the matches before the failure are deleted, the rest stay.
struct SearchAndDelete {
  PlatformCall call;
  int nth;
  FileOperation column;
  Names left;  // after the failure
};

TEST(DeleteMatching, EachCallsFailuresTakeTheirColumnOfTheFailureTable) {
  const std::vector<SearchAndDelete> places = {
      {PlatformCall::FindFirst, 1, FileOperation::Search, {"a.bak", "b.bak", "c.bak"}},
      {PlatformCall::DeleteFile, 2, FileOperation::Delete, {"b.bak", "c.bak"}},
      // A further match that fails for anything but a fault ends the search.
      {PlatformCall::FindNext, 1, FileOperation::Match, {"b.bak", "c.bak"}},
  };
  for (const SearchAndDelete& place : places) {
    for (const auto& failure : test::every_platform_failure()) {
      SCOPED_TRACE(failure.name + " at call " + std::to_string(static_cast<int>(place.call)));
      TempFolder board;
      board.write("bbs/a.bak", "a");
      board.write("bbs/b.bak", "b");
      board.write("bbs/c.bak", "c");
      BoardRuntime b(board);
      b.platform.add({place.call, place.nth, failure.status, {}});

      EXPECT_EQ(code_of([&] { delete_matching(b.rt.channels, "c:\\bbs\\?.bak"); }),
                run_error_for(place.column, failure.status));
      EXPECT_EQ(board.list("bbs"), place.left);
    }
  }
}

TEST(AnyFileMatches, AFailedSearchIsNoMatchUnlessItIsAFault) {
  for (const auto& failure : test::every_platform_failure()) {
    SCOPED_TRACE(failure.name);
    TempFolder board;
    board.write("bbs/files.bbs", "listing");
    BoardRuntime b(board);
    EXPECT_TRUE(any_file_matches(b.platform, "c:\\bbs\\files.bbs"));
    EXPECT_FALSE(any_file_matches(b.platform, "c:\\bbs\\files.bak"));
    b.platform.add({PlatformCall::FindFirst, 3, failure.status, {}});
    const std::uint16_t code = run_error_for(FileOperation::Match, failure.status);
    bool matched = true;
    EXPECT_EQ(code_of([&] { matched = any_file_matches(b.platform, "c:\\bbs\\files.bbs"); }), code);
    if (code == 0) {
      EXPECT_FALSE(matched) << "a search that fails finds nothing";
    }
  }
}

}  // namespace
}  // namespace kestrune
