// Whole runs that meet a full disk where the file system says so late (a write after
// its space was reserved, the flush of the new listing, the renaming), or a folder the
// run may not write to: each ends with the report that names the cause, and the area
// keeps its listing.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "listing/step_addresses.h"
#include "reliability/sweep_board.h"
#include "support/doubles/system_calls_double.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::g_script;

// A listing of about `bytes` bytes in no order.
std::string listing_of(std::size_t bytes) {
  std::mt19937 random(11);
  std::string out = " A header\r\n";
  for (int i = 0; out.size() < bytes; ++i)
    out += "F" + std::to_string(random() % 1000000) + ".ZIP  entry " + std::to_string(i) + "\r\n";
  return out;
}

TEST(RefusalReports, AFullDiskOrAWriteProtectedFolderIsReportedAsSuch) {
  struct Row {
    const char* what;
    std::size_t listing_bytes;
    void (*script)();
    std::string message;
    Address address;
  };
  const std::vector<Row> rows = {
      {"a write after its space was reserved", 600000,
       [] {
         g_script.write_limit = 300000;
         g_script.write_errno = ENOSPC;
       },
       "Disk full", at::WriterWriteEntry},
      {"the same over a quota", 600000,
       [] {
         g_script.write_limit = 300000;
         g_script.write_errno = EDQUOT;
       },
       "Disk full", at::WriterWriteEntry},
      {"the same in a listing large enough to be written behind", 3000000,
       [] {
         g_script.write_limit = 2000000;
         g_script.write_errno = ENOSPC;
       },
       "Disk full", at::WriterWriteEntry},
      {"the last bytes, at the close", 100000,
       [] {
         g_script.write_limit = 50000;
         g_script.write_errno = ENOSPC;
       },
       "Disk full", at::CloseAreaChannels},
      {"the flush of the new listing", 100000, [] { g_script.datasync_errno = ENOSPC; },
       "Disk full", at::CloseAreaChannels},
      {"a folder the run may not write to", 100000, [] { g_script.may_write_errno = EACCES; },
       "Permission denied", at::RenameListing},
      {"the exchange of the names", 100000, [] { g_script.exchange_errno = ENOSPC; }, "Disk full",
       at::CloseAreaChannels},
      {"the backup's name, after the exchange", 100000, [] { g_script.rename_errno = ENOSPC; },
       "Disk full", at::CloseAreaChannels},
      {"no exchange: the second name that the check after the rename reads", 100000,
       [] {
         g_script.exchange_errno = EINVAL;
         g_script.link_errno = ENOSPC;
       },
       "Disk full", at::CloseAreaChannels},
      {"neither an exchange nor a link: the copy of the backup", 100000,
       [] {
         g_script.exchange_errno = EINVAL;
         g_script.link_errno = EPERM;
         g_script.write_limit = 100000 + 64 * 1024;  // the new listing, then part of the copy
         g_script.write_errno = ENOSPC;
       },
       "Disk full", at::CloseAreaChannels},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ScriptedBoard s;
    const std::string listing = listing_of(row.listing_bytes);
    s.board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    s.board.write("area/files.bbs", listing);
    row.script();
    const std::string screen = test::run_in_process(s.host);
    EXPECT_NE(screen.find(test::report_bytes(row.message, row.address)), std::string::npos)
        << test::printable(screen);
    EXPECT_EQ(s.board.list("area"), std::vector<std::string>{"files.bbs"});
    // Compared whole: a diff of listings this large would take the machine's memory.
    EXPECT_TRUE(s.board.read("area/files.bbs") == listing) << "the listing is not put back";
  }
}

TEST(RefusalReports, AnAreaPutBackKeepsWhatAnotherProgramAddedMeanwhile) {
  test::ScriptedBoard s;
  const std::string listing = "B.ZIP  b\r\nA.ZIP  a\r\n";
  const std::string upload = "NEWFILE.ZIP 1234 uploaded\r\n";
  s.board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  s.board.write("area/files.bbs", listing);
  // While the new listing is flushed, an upload processor adds a line to files.bbs;
  // then the disk is full.
  g_script.appended_before_datasync = (s.board.path() / "area/files.bbs").string();
  g_script.bytes_appended_before_datasync = upload;
  g_script.datasync_errno = ENOSPC;
  const std::string screen = test::run_in_process(s.host);
  EXPECT_NE(screen.find(test::report_bytes("Disk full", at::CloseAreaChannels)), std::string::npos)
      << test::printable(screen);
  EXPECT_EQ(s.board.read("area/files.bbs"), listing + upload);
  EXPECT_EQ(s.board.list("area"), std::vector<std::string>{"files.bbs"});
}

TEST(RefusalReports, ARunThatCannotTakeItsLockDoesNotGoOnWithoutIt) {
  struct Row {
    int error_number;
    std::string message;
    bool line_for_the_operator;
  };
  const std::vector<Row> rows = {
      {ENOLCK, "Path/File access error", true},  // a network file system without locks
      {EOPNOTSUPP, "Path/File access error", true},
      {EWOULDBLOCK, "Permission denied", false},  // another run holds the board
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error_number);
    test::ScriptedBoard s;
    const std::string listing = "B.ZIP  b\r\nA.ZIP  a\r\n";
    s.board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    s.board.write("area/files.bbs", listing);
    g_script.hold_errno = row.error_number;
    test::RecordedWarnings warnings;
    const std::string screen = test::run_in_process(s.host, &warnings);
    EXPECT_NE(screen.find(test::report_bytes(row.message, at::OpenControlFile)), std::string::npos)
        << test::printable(screen);
    EXPECT_EQ(s.board.list("area"), std::vector<std::string>{"files.bbs"}) << "nothing touched";
    EXPECT_EQ(s.board.read("area/files.bbs"), listing);
    if (row.line_for_the_operator) {
      ASSERT_EQ(warnings.lines.size(), 1u);
      EXPECT_EQ(
          warnings.lines[0].rfind("kestrune: error: c:\\opus\\kestrune.ctl cannot be locked", 0),
          0u)
          << warnings.lines[0];
    } else {
      EXPECT_TRUE(warnings.lines.empty());
    }
  }
}

}  // namespace
}  // namespace kestrune
