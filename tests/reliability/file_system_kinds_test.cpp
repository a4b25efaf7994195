// Whole runs on file systems that lack what the host prefers: files without names,
// a rename that never replaces, an exchange of names (NFS, CIFS), hard links (FAT
// through FUSE, as a board shared with DOS or an emulator may live on), entry types in
// a folder's listing. Each board is
// sorted as on any other file system, and a second run keeps it so.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::g_script;

TEST(FileSystemKinds, EveryBoardIsSortedWhateverTheFileSystemLacks) {
  struct Row {
    const char* what;
    void (*script)();
  };
  const std::vector<Row> rows = {
      {"all of it", [] {}},
      {"no files without names", [] { g_script.unnamed_errno = EOPNOTSUPP; }},
      {"no rename without replacing", [] { g_script.rename_errno = EINVAL; }},
      {"no entry types in folders", [] { g_script.folder_types_unknown = true; }},
      {"no exchange of names (NFS, CIFS)", [] { g_script.exchange_errno = EINVAL; }},
      {"links that show other inode numbers (unionfs)",
       [] {
         g_script.exchange_errno = EINVAL;
         g_script.link_makes_copy = true;
       }},
      {"FAT through FUSE: none of these, and no hard links",
       [] {
         g_script.unnamed_errno = EOPNOTSUPP;
         g_script.rename_errno = ENOSYS;
         g_script.exchange_errno = EINVAL;
         g_script.link_errno = EPERM;
         g_script.folder_types_unknown = true;
       }},
  };
  test::SweepBoard plan;
  {
    test::TempFolder reference;
    plan.write_to(reference);
    test::run_in_process(reference);
    plan.learn_sorted_from(reference);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ScriptedBoard s;
    plan.write_to(s.board);
    row.script();
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string screen = test::run_in_process(s.board, s.calls);
      EXPECT_EQ(screen.find(" in line 0 of module"), std::string::npos) << screen;
      EXPECT_EQ(plan.check_sorted(s.board), "");
    }
  }
}

}  // namespace
}  // namespace kestrune
