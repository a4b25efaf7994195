// The address of every operation of the run, against the table of
// docs/error-addresses.md that an operator reads a report's address in.
#include "listing/step_addresses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "errors/error_report.h"

namespace kestrune {
namespace {

std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StepAddresses, GrowInProgramOrderAndEachHasItsRowInTheDocument) {
  const std::string doc = read_source_file("docs/error-addresses.md");
  std::vector<std::string> lines;
  std::istringstream in(doc);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);

  unsigned previous = 0;
  for (const auto& info : kStepAddresses) {
    const unsigned offset = static_cast<unsigned>(info.address);
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", kErrorSegment, offset);
    SCOPED_TRACE(address);
    EXPECT_GT(offset, previous) << "addresses grow in program order";
    previous = offset;

    // The row of the table that names this address gives its step and operation.
    const std::string cell = "| " + std::string(address) + " |";
    int found = 0;
    for (const auto& line : lines) {
      if (line.find(cell) == std::string::npos) continue;
      ++found;
      EXPECT_NE(line.find("| " + std::string(info.step) + " |"), std::string::npos) << line;
      EXPECT_NE(line.find(std::string(info.operation)), std::string::npos) << line;
    }
    EXPECT_EQ(found, 1) << "one row of docs/error-addresses.md per address";
  }
}

// The place a move of the cursor has in the table is the place its words name, and
// only a move has one.
TEST(StepAddresses, EachMoveOfTheCursorHasThePlaceItsWordsName) {
  for (const StepAddress& step : kStepAddresses) {
    SCOPED_TRACE(std::string(step.operation));
    const std::string_view move = "move the cursor to ";
    if (!step.operation.starts_with(move)) {
      EXPECT_EQ(step.row, 0);
      EXPECT_EQ(step.column, 0);
      continue;
    }
    EXPECT_EQ(std::string(step.operation.substr(move.size())),
              "row " + std::to_string(step.row) + ", column " + std::to_string(step.column));
    EXPECT_EQ(screen_place(step.address), std::make_pair(step.row, step.column));
  }
}

}  // namespace
}  // namespace kestrune
