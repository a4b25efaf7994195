// Whether standard error is the system journal: JOURNAL_STREAM must name its device
// and inode exactly, as systemd sets it for a service. What a descriptor stream keeps
// of the writes that failed.
#include "terminal/standard_streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// JOURNAL_STREAM for one test, put back afterwards.
class JournalStream {
 public:
  JournalStream() {
    if (const char* v = std::getenv("JOURNAL_STREAM")) saved_ = v;
  }
  ~JournalStream() {
    if (saved_) {
      setenv("JOURNAL_STREAM", saved_->c_str(), 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
  }
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv("JOURNAL_STREAM", value->c_str(), 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(StandardStreams, StandardErrorIsTheJournalOnlyWhenJournalStreamNamesIt) {
  struct stat st {};
  ASSERT_EQ(fstat(kStandardError, &st), 0);
  const std::string device = std::to_string(st.st_dev);
  const std::string inode = std::to_string(st.st_ino);
  struct Row {
    std::optional<std::string> value;
    bool journal;
  };
  const std::vector<Row> rows = {
      {device + ":" + inode, true},
      {std::nullopt, false},
      {"", false},
      {device + ":" + std::to_string(st.st_ino + 1), false},
      {std::to_string(st.st_dev + 1) + ":" + inode, false},
      {device + ":" + inode + "x", false},
      {device + ":" + inode + ":", false},
      {device + inode, false},
      {":" + inode, false},
      {device + ":", false},
      {"-" + device + ":" + inode, false},
  };
  JournalStream journal;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.value_or("(unset)"));
    journal.set(row.value);
    EXPECT_EQ(standard_error_is_journal(posix_system_calls()), row.journal);
  }
}

// What each write call does: take at most this many bytes, or (negative) fail with
// that errno.
struct WriteScript {
  std::vector<long> outcomes;  // one per call; the calls past the last take everything
  std::size_t calls = 0;
  std::string taken;
};
WriteScript g_writes;

ssize_t scripted_write(int, const void* bytes, size_t count) {
  const std::size_t call = g_writes.calls++;
  long outcome = call < g_writes.outcomes.size() ? g_writes.outcomes[call] : 1L << 20;
  if (outcome < 0) {
    errno = static_cast<int>(-outcome);
    return -1;
  }
  const std::size_t n = std::min(count, static_cast<std::size_t>(outcome));
  g_writes.taken.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

TEST(StandardStreams, ADescriptorStreamKeepsItsFirstFailureAndGoesOnWriting) {
  struct Row {
    const char* what;
    std::vector<long> outcomes;
    std::string taken;    // of the writes "abcdef" and "gh"
    std::string failure;  // empty: every write taken, or the reader went away
  };
  const std::vector<Row> rows = {
      {"every byte taken", {}, "abcdefgh", ""},
      {"short writes", {2, 3, 1}, "abcdefgh", ""},
      {"an interrupted write, made again", {-EINTR, 6}, "abcdefgh", ""},
      {"a full disk", {-ENOSPC}, "gh", "No space left on device"},
      {"a full disk after some bytes", {4, -ENOSPC}, "abcdgh", "No space left on device"},
      {"the first of two failures", {-EFBIG, -ENOSPC}, "", "File too large"},
      {"a later write that fails", {6, -EIO}, "abcdef", "Input/output error"},
      {"a write that takes nothing", {0}, "gh", "Input/output error"},
      {"a closed pipe", {-EPIPE, -EPIPE}, "", ""},
      {"a closed pipe, then a full disk", {-EPIPE, -ENOSPC}, "", "No space left on device"},
  };
  SystemCalls calls = posix_system_calls();
  calls.write = scripted_write;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_writes = {row.outcomes, 0, ""};
    DescriptorStream stream(kStandardOutput, calls);
    EXPECT_EQ(stream.failure(), "");
    stream.write("abcdef");
    stream.write("gh");
    EXPECT_EQ(g_writes.taken, row.taken);
    EXPECT_EQ(stream.failure(), row.failure);
  }
}

}  // namespace
}  // namespace kestrune
