// OwnedFile: a handle given up by its last owner unless it was released for a close.
#include "files/owned_file.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::TempFolder;

// Opens one file twice and puts the handles in two owners, then moves one owner and releases the
// other before the scope ends. The call counts show what the destructors did: the moved handle
// goes to Discard once, and neither emptied owner adds a call.
TEST(OwnedFile, IsGivenUpWhenItGoesAwayUnlessReleased) {
  TempFolder board;
  board.write("in.txt", "x");
  BoardRuntime runtime(board);
  FaultyPlatform& platform = runtime.platform;
  FileHandle released = kNoHandle;
  {
    OwnedFile kept(platform, platform.open_file("C:\\IN.TXT", OpenAccess::ReadOnly).value);
    OwnedFile handed(platform, platform.open_file("C:\\IN.TXT", OpenAccess::ReadOnly).value);
    OwnedFile moved(std::move(kept));
    EXPECT_EQ(kept.get(), kNoHandle);
    released = handed.release();
    EXPECT_EQ(handed.get(), kNoHandle);
  }
  EXPECT_EQ(platform.calls(PlatformCall::Discard), 1) << "only the moved-to owner gives it up";
  EXPECT_EQ(platform.calls(PlatformCall::Close), 0);
  // The released handle is still open, so closing it falls to the test.
  EXPECT_TRUE(platform.close(released).ok());
  EXPECT_EQ(platform.calls(PlatformCall::Close), 1);
}

}  // namespace
}  // namespace kestrune
