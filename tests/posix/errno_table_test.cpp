// The one table of what each errno becomes and what else the host reads it as, read
// against its rendering in docs/host-mapping.md row by row, so that the operators'
// page cannot drift from the code.
#include "posix/errno_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/oracles/markdown_table.h"

namespace kestrune {
namespace {

// Collects the first capture group of every match of item in text. Text between matches is dropped
// without complaint, and no match at all gives an empty vector, so callers that need at least one
// item must check for it.
std::vector<std::string> split(const std::string& text, const std::regex& item) {
  std::vector<std::string> out;
  // The iterator keeps a pointer to the regex, so item has to be a named object that outlives the
  // loop, as both patterns in the test are. A default-constructed iterator marks the end.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator();
       ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The words of the page for the failures the host gives.
PlatformStatus status_named(const std::string& label) {
  using K = FailureKind;
  using F = DeviceFault;
  static const std::map<std::string, PlatformStatus> labels = {
      {"file not found (2)", PlatformStatus::failed(K::FileNotFound)},
      {"path not found (3)", PlatformStatus::failed(K::PathNotFound)},
      {"no handle free (4)", PlatformStatus::failed(K::NoHandleFree)},
      {"access denied (5)", PlatformStatus::failed(K::AccessDenied)},
      {"not the same device (17)", PlatformStatus::failed(K::NotSameDevice)},
      {"sharing violation (32)", PlatformStatus::failed(K::SharingViolation)},
      {"lock violation (33)", PlatformStatus::failed(K::LockViolation)},
      {"no directory entry free (82)", PlatformStatus::failed(K::NoDirectoryEntry)},
      {"device fault: write-protected", PlatformStatus::critical(F::WriteProtected)},
      {"device fault: unknown unit", PlatformStatus::critical(F::UnknownUnit)},
      {"device fault: drive not ready", PlatformStatus::critical(F::DriveNotReady)},
      {"device fault: unknown medium", PlatformStatus::critical(F::UnknownMedium)},
      {"device fault: general failure", PlatformStatus::critical(F::GeneralFailure)},
  };
  // The function returns a value, so gtest's ASSERT macros cannot be used here. An unknown label
  // is recorded as a failure and the test goes on with a default status, which keeps the end
  // iterator from being dereferenced.
  const auto it = labels.find(label);
  EXPECT_NE(it, labels.end()) << "unknown failure on the page: " << label;
  return it == labels.end() ? PlatformStatus{} : it->second;
}

// The page's words for each question, with the question as the code asks it.
struct Question {
  // The bit that stands for this question when a row's answers are gathered into one mask.
  ErrnoMeaning meaning;
  std::function<bool(int)> asks;
};
// Returns the same map on every call, so an iterator from one call may be compared with end() from
// another.
const std::map<std::string, Question>& questions() {
  static const std::map<std::string, Question> named = {
      {"the disk is full", {kDiskFull, disk_is_full}},
      {"no files without names here", {kNoUnnamedFiles, cannot_hold_unnamed_files}},
      {"no rename without replacing here", {kNoNoReplaceRename, cannot_rename_without_replacing}},
      {"a lock is held by another process", {kHeldElsewhere, held_by_another_process}},
      {"the name is taken", {kNameTaken, name_is_taken}},
      {"a folder on the way is missing", {kFolderMissing, folder_is_missing}},
      {"interrupted", {kInterrupted, was_interrupted}},
      {"no second name for the file", {kNoHardLinks, cannot_make_hard_links}},
      {"no exchange of names here", {kNoExchange, cannot_exchange_names}},
      {"no space reserved ahead here", {kNoReservation, reserves_nothing}},
      {"no flush of one file or folder here", {kNoSingleFlush, cannot_flush_alone}},
      {"not permitted",
       {kNotPermitted,
        [](int e) {
          // This question is told by a difference: the errno counts only if a rename turns it into
          // a write-protected fault while the general translation gives no fault. One that is
          // write-protected in both answers no.
          return rename_status_from_errno(e).fault == DeviceFault::WriteProtected &&
                 status_from_errno(e).fault == DeviceFault::None;
        }}},
  };
  return named;
}

// Compares kind and fault but not cause, which the page's rows are not checked for; the casts give
// gtest plain numbers to print.
void expect_same(const PlatformStatus& got, const PlatformStatus& expected) {
  EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(expected.kind));
  EXPECT_EQ(static_cast<int>(got.fault), static_cast<int>(expected.fault));
}

// Checks both directions: each name on the page must be in the table with the same status, then
// each table row must be on the page. The meanings gathered on the way are last held against the
// answers of the predicates.
TEST(ErrnoTable, MatchesTheTableOfTheHostMappingPage) {
  std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/docs/host-mapping.md");
  ASSERT_TRUE(in) << "cannot read docs/host-mapping.md";
  const std::regex backticked("`([A-Z0-9]+)`");
  // Items are parted by a semicolon and a space: "interrupted; the name is taken" gives two, and
  // an empty cell none, which leaves the mask at 0.
  const std::regex listed("([^;]+)(?:; |$)");
  std::map<std::string, std::uint16_t> meanings_on_page;  // by errno name
  bool in_table = false;
  bool any_other_seen = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| errno |", 0) == 0) {
      in_table = true;
      continue;
    }
    // The separator must be skipped before the next check, which would take it for the end of the
    // table because no space follows its bar.
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;  // the end of the table
    const std::vector<std::string> cells = test::table_cells(line);
    ASSERT_EQ(cells.size(), 3u) << line;
    SCOPED_TRACE(line);
    std::uint16_t meanings = 0;
    for (const std::string& words : split(cells[2], listed)) {
      const auto q = questions().find(words);
      ASSERT_NE(q, questions().end()) << "unknown question: " << words;
      meanings |= q->second.meaning;
    }
    const PlatformStatus status = status_named(cells[1]);
    // This row has no errno name in backticks, so it is handled before the names are split out and
    // must not reach the check that there are some.
    if (cells[0] == "any other") {
      any_other_seen = true;
      EXPECT_EQ(meanings, 0);
      // An errno the table does not know by name.
      int unknown = 1;
      // Finds the smallest positive number without a row: with rows for 1 and 2 but not 3, it
      // stops at 3.
      while (std::any_of(errno_table().begin(), errno_table().end(),
                         [&](const ErrnoRow& r) { return r.error_number == unknown; })) {
        ++unknown;
      }
      expect_same(status_from_errno(unknown), status);
      continue;
    }
    // Names sharing a cell share the row's status and meanings, so each is checked against both.
    const std::vector<std::string> names = split(cells[0], backticked);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
      const auto row = std::find_if(errno_table().begin(), errno_table().end(),
                                    [&](const ErrnoRow& r) { return r.name == name; });
      ASSERT_NE(row, errno_table().end()) << name << " is on the page, not in the table";
      // emplace refuses a name already present, which is how a second mention on the page shows
      // up.
      EXPECT_TRUE(meanings_on_page.emplace(name, meanings).second) << name << " twice";
      expect_same(status_from_errno(row->error_number), status);
    }
  }
  // Also fails when the header line was never found, since then no row is read at all.
  EXPECT_TRUE(any_other_seen) << "the page says what any other errno becomes";
  for (const ErrnoRow& row : errno_table()) {
    EXPECT_EQ(meanings_on_page.count(std::string(row.name)), 1u)
        << row.name << " is in the table, not on the page";
  }
  // Every question the host asks answers yes exactly for the errnos the page gives it.
  for (const auto& [words, question] : questions()) {
    // Numbers without a table row are asked too, and must get no from every question.
    for (int e = 1; e < 200; ++e) {
      const auto row = std::find_if(errno_table().begin(), errno_table().end(),
                                    [&](const ErrnoRow& r) { return r.error_number == e; });
      // The row test comes first so that end() is never dereferenced. Indexing adds a zero mask
      // for a name the page lacks, so the count check above has to run before this loop.
      const bool on_page = row != errno_table().end() &&
                           (meanings_on_page[std::string(row->name)] & question.meaning) != 0;
      EXPECT_EQ(question.asks(e), on_page) << words << ", errno " << e;
    }
  }
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// The errnos that tell their cause by themselves carry it; the others leave it to the
// call that meets them.
TEST(ErrnoTable, FullDisksLimitsAndReadOnlyMountsCarryTheirCause) {
  // The causes are checked only in this test. A size limit keeps a cause of its own, although a
  // host write that meets EFBIG ends with a short count just as on a full disk.
  EXPECT_EQ(status_from_errno(ENOSPC).cause, RefusalCause::DiskFull);
  EXPECT_EQ(status_from_errno(EDQUOT).cause, RefusalCause::DiskFull);
  EXPECT_EQ(status_from_errno(EFBIG).cause, RefusalCause::FileTooLarge);
  EXPECT_EQ(status_from_errno(EROFS).cause, RefusalCause::ReadOnlyMount);
  // The rename translation is a separate function, so it is checked for the same cause as the
  // general one.
  EXPECT_EQ(rename_status_from_errno(EROFS).cause, RefusalCause::ReadOnlyMount);
  for (const int e : {EACCES, EPERM, EAGAIN, ENOENT, EIO})
    EXPECT_EQ(status_from_errno(e).cause, RefusalCause::None) << e;
}

}  // namespace
}  // namespace kestrune
