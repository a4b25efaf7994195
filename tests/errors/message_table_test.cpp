// The MessageTable: the text of every RunError this program raises, of the numbers it
// never raises, and of the start-up failures.
#include "errors/message_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestrune {
namespace {

TEST(MessageTable, TheTextOfEveryNumber) {
  struct Row {
    std::uint16_t code;
    const char* text;
  };
  const std::vector<Row> rows = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {255, "Unprintable error"},
      // Numbers this program never raises.
      {1, "Unprintable error"},
      {6, "Unprintable error"},
      {73, "Unprintable error"},
      {254, "Unprintable error"},
      // Start-up failures.
      {0x9800, "Out of memory"},
      {0x9801, "Requires DOS 2.10 or later"},
      {0x9802, "DOS memory-arena error"},
      {0x9803, "Far heap corrupt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(message_for(row.code), row.text);
  }
}

}  // namespace
}  // namespace kestrune
