// The file list's rules that stand on their own: the days between two dates, by which
// --new-files keeps an entry, and the names a file list may not take.
#include "listing/file_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

TEST(FileList, DaysBetweenDates) {
  struct Row {
    DosDate from;
    DosDate to;
    long days;
  };
  const std::vector<Row> rows = {
      {{1995, 6, 1}, {1995, 6, 1}, 0},    {{1995, 6, 1}, {1995, 6, 30}, 29},
      {{1995, 6, 30}, {1995, 6, 1}, -29}, {{1996, 2, 28}, {1996, 3, 1}, 2},
      {{1900, 2, 28}, {1900, 3, 1}, 1},   {{2000, 2, 28}, {2000, 3, 1}, 2},
      {{1999, 12, 31}, {2000, 1, 1}, 1},  {{1980, 1, 1}, {2026, 1, 1}, 16'802},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from.year) + "-" + std::to_string(row.from.month) + "-" +
                 std::to_string(row.from.day));
    EXPECT_EQ(days_between(row.from, row.to), row.days);
  }
}

TEST(FileList, NeverTheNameOfAListingABackupOrTheControlFile) {
  for (const char* name :
       {"c:\\bbs\\allfiles.txt", "C:\\BBS\\FILES.LST", "files.txt", "c:/bbs/new/files.bbs.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(may_be_file_list(name));
  }
  for (const char* name : {"c:\\bbs\\utils\\files.bbs", "C:\\BBS\\FILES.BAK", "files.bbs",
                           "c:/bbs/Files.Bak", "c:\\opus\\kestrune.ctl", "d:KESTRUNE.CTL"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(may_be_file_list(name));
  }
}

}  // namespace
}  // namespace kestrune
