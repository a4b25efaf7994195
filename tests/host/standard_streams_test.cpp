// Whether standard error is the system journal: JOURNAL_STREAM must name its device
// and inode exactly, as systemd sets it for a service.
#include "host/standard_streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Copied into a string, since a later setenv or unsetenv may invalidate the pointer that
    // getenv returns.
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
  // No value means the variable was unset, which is kept apart from set but empty so that the
  // destructor can restore either.
  std::optional<std::string> saved_;
};

TEST(StandardStreams, StandardErrorIsTheJournalOnlyWhenJournalStreamNamesIt) {
  struct stat st {};
  // The matching value is built from whatever standard error is in this run, so no real journal is
  // needed.
  ASSERT_EQ(fstat(kStandardError, &st), 0);
  const std::string device = std::to_string(st.st_dev);
  const std::string inode = std::to_string(st.st_ino);
  struct Row {
    std::optional<std::string> value;
    bool journal;
  };
  // With device 8 and inode 1234, only 8:1234 matches; 8:1235, 9:1234, 8:1234x and 81234 do not.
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
    // The variable must be read afresh at each call: an answer kept from the first row, true,
    // would fail the second.
    EXPECT_EQ(standard_error_is_journal(), row.journal);
  }
}

}  // namespace
}  // namespace kestrune
