// The one table of what each platform failure becomes, read against its rendering in
// docs/host-mapping.md cell by cell, so that the operators' page cannot drift. This is
// the table's one test: the tests of each operation check only which column it uses.
#include "errors/failure_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/markdown_table.h"
#include "support/platform_failures.h"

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
