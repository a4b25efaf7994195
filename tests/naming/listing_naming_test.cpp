// How a new listing takes the listing's name over the file read: through the host, so
// that the listing was renamed to its backup and read as a run does, on each way the
// file system may give (an exchange of names, a rename over it, a copy as the backup),
// with what another program does in the moment between the run's last look and the
// naming put there on purpose, which no test of the built program can hit at will.
#include "naming/listing_naming.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using Names = std::vector<std::string>;
using test::g_script;

const std::string kListing = "B.ZIP\r\nA.ZIP\r\n";
const std::string kSorted = "A.ZIP\r\nB.ZIP\r\n";
const std::string kUpload = "NEW.ZIP\r\n";
const std::string kLater = "LATER.ZIP\r\n";

// Reads the backup as a run does, its handle left open until the new listing is closed.
std::string read_backup(Platform& p, FileHandle& handle) {
  const auto opened = p.open_file("C:\\FILES.BAK", OpenAccess::ReadOnly);
  if (!opened.ok()) return "not opened";
  handle = opened.value;
  std::string bytes;
  std::uint8_t buffer[512];
  for (;;) {
    const auto got = p.read(handle, buffer);
    if (!got.ok() || got.value == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer), got.value);
  }
}

TEST(ListingNaming, TheNewListingTakesTheNameOnlyOverTheFileReadAndLosesNoLine) {
  struct Row {
    const char* what;
    std::function<void(const test::TempFolder& board)> script;
    bool named;
    std::string listing_after;
    std::string backup_after;  // empty: no files.bak
  };
  const auto append = [](const test::TempFolder& board, const char* name, const std::string& text) {
    board.write(name, board.read(name) + text);
  };
  const std::vector<Row> rows = {
      {"the names exchanged, nobody meanwhile", [](const auto&) {}, true, kSorted, kListing},
      {"no exchange here: renamed over the listing, checked through a second name",
       [](const auto&) { g_script.exchange_errno = EINVAL; }, true, kSorted, kListing},
      {"neither an exchange nor a link: the bytes read copied as the backup",
       [](const auto&) {
         g_script.exchange_errno = EINVAL;
         g_script.link_errno = EPERM;
       },
       true, kSorted, kListing},
      {"links that show other inode numbers: copied as well",
       [](const auto&) {
         g_script.exchange_errno = EINVAL;
         g_script.link_makes_copy = true;
       },
       true, kSorted, kListing},
      {"a copy moved over the listing just before the exchange",
       [](const auto& board) {
         g_script.before_exchange = [&board] {
           board.write("moved", kListing + kUpload);
           std::rename((board.path() / "moved").c_str(), (board.path() / "files.bbs").c_str());
         };
       },
       false, kListing + kUpload, ""},
      // What was appended to the file read follows the new listing, which the run may
      // always write to; the area is then handled again to sort it in.
      {"appended to just before the exchange",
       [&](const auto& board) {
         g_script.before_exchange = [&] { append(board, "files.bbs", kUpload); };
       },
       false, kSorted + kUpload, kListing + kUpload},
      {"appended to before the exchange, and the new listing appended to right after it",
       [&](const auto& board) {
         g_script.before_exchange = [&] { append(board, "files.bbs", kUpload); };
         g_script.after_exchange = [&] { append(board, "files.bbs", kLater); };
       },
       false, kSorted + kLater + kUpload, kListing + kUpload},
      {"no exchange: both files appended to in the moment of the rename over",
       [&](const auto& board) {
         g_script.exchange_errno = EINVAL;
         g_script.after_rename_over = [&] {
           append(board, "files.bak", kUpload);
           append(board, "files.bbs", kLater);
         };
       },
       false, kSorted + kLater + kUpload, kListing + kUpload},
      {"rewritten in place just before the exchange, the new listing appended to after it",
       [&](const auto& board) {
         g_script.before_exchange = [&] { board.write("files.bbs", kUpload + kListing); };
         g_script.after_exchange = [&] { append(board, "files.bbs", kLater); };
       },
       false, kUpload + kListing + kLater, ""},
      {"another program made files.bak meanwhile: it stays",
       [](const auto& board) {
         g_script.before_exchange = [&board] { board.write("files.bak", "theirs"); };
       },
       true, kSorted, "theirs"},
      {"a writer opens the listing after the run, and writes once the names changed",
       [](const auto& board) {
         static int writer = -1;
         g_script.before_exchange = [&board] {
           writer = open((board.path() / "files.bbs").c_str(), O_WRONLY | O_APPEND);
           // No lease here: the watch of the file tells the run of the writer, which it
           // waits for; the writer writes while the run waits.
           g_script.at_pause = [] {
             if (write(writer, kUpload.data(), kUpload.size()) < 0) std::abort();
             close(writer);
           };
         };
       },
       false, kSorted + kUpload, kListing + kUpload},
      {"a writer found the listing by its name before the names changed, its open made a "
       "moment after",
       [&](const auto& board) {
         g_script.after_exchange = [&] {
           // No lease here: the run learns of the open only once it is made, in the
           // moment it gives such an open before it looks.
           g_script.at_pause = [&] { append(board, "files.bak", kUpload); };
         };
       },
       false, kSorted + kUpload, kListing + kUpload},
      {"a writer holds the listing open all the while",
       [](const auto&) { g_script.lease_errno = EAGAIN; }, false, kListing, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ScriptedBoard s;
    s.board.write("files.bbs", kListing);
    ASSERT_TRUE(s.host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    EXPECT_EQ(s.board.list(), Names{"files.bbs"}) << "nothing changes before the naming";
    row.script(s.board);
    FileHandle reading = kNoHandle;
    EXPECT_EQ(read_backup(s.host, reading), kListing);
    const PlatformStatus closed = s.write_file("C:\\FILES.BBS", kSorted);
    s.host.close(reading);
    EXPECT_EQ(closed.ok(), row.named);
    EXPECT_EQ(closed.changed_meanwhile, !row.named);
    EXPECT_EQ(s.board.read("files.bbs"), row.listing_after);
    if (row.backup_after.empty()) {
      EXPECT_EQ(s.board.list(), Names{"files.bbs"}) << "no name left over";
    } else {
      EXPECT_EQ(s.board.list(), (Names{"files.bak", "files.bbs"})) << "no name left over";
      EXPECT_EQ(s.board.read("files.bak"), row.backup_after);
    }
  }
}

// A writer that opens the file read by a second name (a hard link) as it takes the name
// files.bak breaks the run's lease there, and holds the file open over a second before
// it writes: it is waited for as long as one a watch sees where no lease can be had
// (the lease's second, then the watch's), and its line follows the new listing.
TEST(ListingNaming, AWriterThatBreaksTheLeaseAtTheNamingIsWaitedForAsAWatchWould) {
  test::ScriptedBoard s;
  s.board.write("files.bbs", kListing);
  static std::string second;
  second = (s.board.path() / "second").string();
  ASSERT_EQ(link((s.board.path() / "files.bbs").c_str(), second.c_str()), 0);
  ASSERT_TRUE(s.host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
  g_script.leases = true;
  g_script.instant_pauses = true;
  static bool writer_open = false;
  static long held_for = 0;
  writer_open = false;
  held_for = 0;
  const auto write_and_close = [] {
    const int writer = open(second.c_str(), O_WRONLY | O_APPEND);
    if (writer < 0 || write(writer, kUpload.data(), kUpload.size()) < 0) std::abort();
    close(writer);
    writer_open = false;
    g_script.lease_errno = 0;
  };
  g_script.before_rename = [] {
    // Once the file that came out of the exchange was checked, as it takes the name
    // files.bak. The open breaks the lease (and waits on it: here it is refused at once); from
    // then on the file is open to write, and the lease cannot be taken again.
    if (open(second.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK) >= 0) std::abort();
    writer_open = true;
    g_script.lease_errno = EAGAIN;
  };
  g_script.at_every_pause = [write_and_close](long nanoseconds) {
    if (!writer_open) return;
    held_for += nanoseconds;
    if (held_for >= 1'500'000'000L) write_and_close();
  };
  FileHandle reading = kNoHandle;
  EXPECT_EQ(read_backup(s.host, reading), kListing);
  const PlatformStatus closed = s.write_file("C:\\FILES.BBS", kSorted);
  s.host.close(reading);
  if (writer_open) write_and_close();  // a writer not waited for writes now
  EXPECT_TRUE(closed.changed_meanwhile);
  EXPECT_EQ(s.board.read("files.bbs"), kSorted + kUpload);
  EXPECT_EQ(s.board.read("files.bak"), kListing + kUpload);
}

TEST(ListingNaming, AFullDiskForTheBackupsNameLeavesTheListingUnderItsName) {
  test::ScriptedBoard s;
  s.board.write("files.bbs", kListing);
  ASSERT_TRUE(s.host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
  FileHandle reading = kNoHandle;
  EXPECT_EQ(read_backup(s.host, reading), kListing);
  g_script.rename_errno = ENOSPC;
  const PlatformStatus closed = s.write_file("C:\\FILES.BBS", kSorted);
  s.host.close(reading);
  EXPECT_EQ(closed.kind, FailureKind::NoDirectoryEntry);
  EXPECT_EQ(s.board.read("files.bbs"), kListing);
  EXPECT_EQ(s.board.list(), Names{"files.bbs"});
}

}  // namespace
}  // namespace kestrune
