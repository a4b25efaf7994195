// The one table of what each platform failure becomes, read against its rendering in
// docs/host-mapping.md cell by cell, so that the operators' page cannot drift. This is
// the table's one test: the tests of each operation check only which column it uses.
#include "errors/failure_table.h"

#include "errors/run_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/doubles/platform_failures.h"
#include "support/oracles/markdown_table.h"

namespace kestrune {
namespace {

using test::table_cells;

TEST(FailureTable, MatchesTheTableOfTheHostMappingPage) {
  const std::map<std::string, FileOperation> columns = {
      {"search", FileOperation::Search},
      {"further match", FileOperation::Match},
      {"delete", FileOperation::Delete},
      {"rename", FileOperation::Rename},
      {"open for input", FileOperation::OpenForInput},
      {"open for output", FileOperation::OpenForOutput},
      {"read, write, close", FileOperation::Transfer},
      {"seek to end", FileOperation::SeekToEnd},
  };
  std::map<std::string, PlatformStatus> rows;
  for (const auto& failure : test::every_platform_failure())
    rows.emplace(failure.name, failure.status);

  std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/docs/host-mapping.md");
  ASSERT_TRUE(in) << "cannot read docs/host-mapping.md";
  std::vector<std::string> header;
  std::size_t rows_seen = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| failure |", 0) == 0) {
      header = table_cells(line);
      continue;
    }
    if (header.empty() || line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> cells = table_cells(line);
    const auto row = rows.find(cells.front());
    if (row == rows.end()) continue;
    ++rows_seen;
    ASSERT_EQ(cells.size(), header.size()) << line;
    for (std::size_t c = 1; c < cells.size(); ++c) {
      SCOPED_TRACE(cells.front() + " / " + header[c]);
      ASSERT_EQ(columns.count(header[c]), 1u) << "unknown column";
      const std::uint16_t code = run_error_for(columns.at(header[c]), row->second);
      EXPECT_EQ(cells[c], code == 0 ? "-" : std::to_string(code));
    }
  }
  EXPECT_EQ(header.size(), columns.size() + 1) << "every operation has its column";
  EXPECT_EQ(rows_seen, rows.size()) << "every failure has its row";
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// A refusal the host knows to be a full disk or a file-size limit is Disk full in every
// operation that fails, whatever failure kind it came as; a further match keeps its column.
TEST(FailureTable, AFullDiskIsDiskFullWhicheverCallMeetsIt) {
  const std::vector<FileOperation> failing = {
      FileOperation::Search,       FileOperation::Delete,        FileOperation::Rename,
      FileOperation::OpenForInput, FileOperation::OpenForOutput, FileOperation::Transfer,
      FileOperation::SeekToEnd};
  for (const RefusalCause cause : {RefusalCause::DiskFull, RefusalCause::FileTooLarge}) {
    for (const auto& failure : test::every_platform_failure()) {
      if (failure.status.fault != DeviceFault::None) continue;
      SCOPED_TRACE(failure.name);
      const PlatformStatus status = failure.status.because(cause);
      for (const FileOperation operation : failing)
        EXPECT_EQ(run_error_for(operation, status), err::kDiskFull);
      EXPECT_EQ(run_error_for(FileOperation::Match, status),
                run_error_for(FileOperation::Match, failure.status));
    }
  }
  // Creating the new listing on a disk without a free inode: not "Too many files".
  const PlatformStatus no_inode = PlatformStatus::failed(FailureKind::NoDirectoryEntry);
  EXPECT_EQ(run_error_for(FileOperation::OpenForOutput, no_inode), err::kTooManyFiles);
  EXPECT_EQ(run_error_for(FileOperation::OpenForOutput, no_inode.because(RefusalCause::DiskFull)),
            err::kDiskFull);
  // Other causes only name the refusal: its RunError stays.
  EXPECT_EQ(
      run_error_for(FileOperation::Rename, PlatformStatus::critical(DeviceFault::WriteProtected)
                                               .because(RefusalCause::FolderNotWritable)),
      err::kPermissionDenied);
}

}  // namespace
}  // namespace kestrune
