// How a new listing takes the listing's name over the file read: through the host, so
// that the listing was renamed away and read as a run does, with another program's
// move over the listing put in the moment between the run's last look and the
// exchange of names, which no test of the built program can hit on purpose.
#include "naming/listing_swap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/doubles/system_calls_double.h"
#include "support/fixtures/read_through_platform.h"

namespace kestrune {
namespace {

using Names = std::vector<std::string>;

TEST(ListingSwap, TheNewListingTakesTheNameOnlyOverTheFileRead) {
  const std::string listing = "B.ZIP\r\nA.ZIP\r\n";
  const std::string sorted = "A.ZIP\r\nB.ZIP\r\n";
  const std::string upload = listing + "NEW.ZIP\r\n";
  struct Row {
    const char* what;
    int exchange_errno;
    std::string moved_over;  // by another program, just before the names change
    bool named;
    std::string listing_after;
  };
  const std::vector<Row> rows = {
      {"exchanged, nobody meanwhile", 0, "", true, sorted},
      {"exchanged, a copy moved over the listing meanwhile", 0, upload, false, upload},
      {"no exchange on this file system: renamed over it", EINVAL, "", true, sorted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ScriptedBoard s;
    s.board.write("files.bbs", listing);
    ASSERT_TRUE(s.host.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    EXPECT_EQ(test::read_through(s.host, "C:\\FILES.BAK"), listing);
    test::g_script.exchange_errno = row.exchange_errno;
    test::g_script.moved_over_before_exchange = row.moved_over;
    const PlatformStatus closed = s.write_file("C:\\FILES.BBS", sorted);
    EXPECT_EQ(closed.ok(), row.named);
    EXPECT_EQ(closed.changed_meanwhile, !row.named);
    EXPECT_EQ(s.board.read("files.bbs"), row.listing_after);
    EXPECT_EQ(s.board.read("files.bak"), listing) << "the file read keeps the backup's name";
    EXPECT_EQ(s.board.list(), (Names{"files.bak", "files.bbs"})) << "no name left over";
  }
}

}  // namespace
}  // namespace kestrune
