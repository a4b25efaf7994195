// The watches of the listings a run reads: one inotify descriptor for all of them,
// each watch telling only of its own file from its own start.
#include "posix/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

int g_groups_opened = 0;
int g_lost_events_once = 0;

int counted_open_watches() {
  ++g_groups_opened;
  return posix_system_calls().open_watches();
}

int events_lost(int watches, WatchEvent* into, int most) {
  if (g_lost_events_once == 0) return posix_system_calls().file_events(watches, into, most);
  --g_lost_events_once;
  into[0] = {};
  return 1;
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_groups_opened = 0;
    g_lost_events_once = 0;
    table_.open_watches = counted_open_watches;
    table_.file_events = events_lost;
    folder_.write("a.bbs", "a\r\n");
    folder_.write("b.bbs", "b\r\n");
    a_ = open_file("a.bbs", O_RDONLY);
    b_ = open_file("b.bbs", O_RDONLY);
    ASSERT_GE(a_, 0);
    ASSERT_GE(b_, 0);
  }
  void TearDown() override {
    ::close(a_);
    ::close(b_);
  }
  int open_file(const std::string& name, int flags) const {
    return ::open((folder_.path() / name).c_str(), flags | O_CLOEXEC);
  }
  void append(const std::string& name) const {
    const int fd = open_file(name, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  }

  SystemCalls table_ = posix_system_calls();
  HostCalls calls_{table_};
  TempFolder folder_;
  int a_ = -1;  // the two files, open to read
  int b_ = -1;
};

TEST_F(FileWatchTest, WatchesOfOneGroupTellEachOfItsOwnFileFromItsOwnStart) {
  FileWatches group(calls_);
  FileWatch of_a(calls_, group, a_);
  FileWatch of_b(calls_, group, b_);
  ASSERT_TRUE(of_a.watching());
  ASSERT_TRUE(of_b.watching());

  append("a.bbs");
  EXPECT_TRUE(of_a.written());
  EXPECT_FALSE(of_b.written()) << "another file's write";
  EXPECT_EQ(of_a.held_open(), 0) << "opened and closed";

  const int holder = open_file("b.bbs", O_RDONLY);
  EXPECT_EQ(of_b.held_open(), 1);
  EXPECT_EQ(of_a.held_open(), 0);
  ::close(holder);
  EXPECT_EQ(of_b.held_open(), 0);

  // A watch begun after events of an ended one were queued hears none of them.
  append("b.bbs");
  of_b = {};
  FileWatch again(calls_, group, b_);
  ASSERT_TRUE(again.watching());
  EXPECT_FALSE(again.written());
  EXPECT_EQ(again.held_open(), 0);
  append("b.bbs");
  EXPECT_TRUE(again.written());
  EXPECT_EQ(g_groups_opened, 1) << "one descriptor for every watch of the group";
}

// inotify_add_watch as a kernel before IN_MASK_CREATE makes it: a second watch of one
// file in one descriptor is the first one again.
int merging_watch(int watches, const char* path) {
  return ::inotify_add_watch(watches, path,
                             IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
}

TEST_F(FileWatchTest, AFileWatchedTwiceAtOnceHasTwoWatchesOfItsOwn) {
  struct Row {
    const char* what;
    int (*watch_file)(int, const char*);
  };
  const std::vector<Row> rows = {
      {"a second watch refused", posix_system_calls().watch_file},
      {"a second watch merged into the first", merging_watch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_groups_opened = 0;
    table_.watch_file = row.watch_file;
    FileWatches group(calls_);
    const int second = open_file("a.bbs", O_RDONLY);
    FileWatch one(calls_, group, a_);
    FileWatch other(calls_, group, second);
    ASSERT_TRUE(one.watching());
    ASSERT_TRUE(other.watching()) << "in a group of its own";
    EXPECT_EQ(g_groups_opened, 2);
    append("a.bbs");
    EXPECT_TRUE(one.written());
    EXPECT_TRUE(other.written());

    // Ending the one of the run's group leaves the other's watch in place.
    one = {};
    const int held = open_file("a.bbs", O_RDONLY);
    EXPECT_EQ(other.held_open(), 1);
    ::close(held);
    EXPECT_EQ(other.held_open(), 0);
    ::close(second);
  }
}

TEST_F(FileWatchTest, LostEventsCountAsAWriteOfEveryFileWatched) {
  FileWatches group(calls_);
  FileWatch of_a(calls_, group, a_);
  FileWatch of_b(calls_, group, b_);
  EXPECT_FALSE(of_a.written());
  g_lost_events_once = 1;
  EXPECT_TRUE(of_a.written());
  EXPECT_TRUE(of_b.written());
}

}  // namespace
}  // namespace kestrune
