// The error report line of a numbered RunError and of a start-up failure, and the
// start-up check of the platform's version.
#include "errors/error_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "support/doubles/faulty_platform.h"
#include "support/doubles/memory_platform.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;

// The addresses are any operation's: the report prints what it is given.
TEST(ErrorReport, BytesOfTheReportLine) {
  struct Row {
    std::uint16_t code;
    Address address;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {52, Address{0x0080},
       "\r\nBad file name or number in line 0 of module KESTRUNE at address 1F6B:0080\r\n"},
      {76, Address{0x0070},
       "\r\nPath not found in line 0 of module KESTRUNE at address 1F6B:0070\r\n"},
      {75, Address{0x00B0},
       "\r\nPath/File access error in line 0 of module KESTRUNE at address 1F6B:00B0\r\n"},
      {5, Address{0x01A8},  // upper-case hexadecimal digits
       "\r\nIllegal function call in line 0 of module KESTRUNE at address 1F6B:01A8\r\n"},
      {61, Address{0x01D0}, "\r\nDisk full in line 0 of module KESTRUNE at address 1F6B:01D0\r\n"},
      {1, Address{0x00C0},  // a number without a text of its own
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:00C0\r\n"},
      {200, Address{0x00E0},
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:00E0\r\n"},
      {255, Address::None,
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:0000\r\n"},
      // Start-up failures: the message alone.
      {0x9800, Address::None, "\r\nOut of memory\r\n"},
      {0x9801, Address::None, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x9802, Address::None, "\r\nDOS memory-arena error\r\n"},
      {0x9803, Address{0x00F0}, "\r\nFar heap corrupt\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(printable(error_report_bytes(RunError{row.code, row.address})),
              printable(row.expected));
  }
  EXPECT_EQ(startup_failure_bytes(err::kStartupDosVersion), "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(ErrorReport, StartupVersionCheck) {
  struct Row {
    int major, minor;
    std::optional<std::string> expected;  // nothing: the run starts
  };
  const std::vector<Row> rows = {
      {1, 0, ""},  // older than 2.0: ends silently
      {1, 99, ""},
      {2, 0, "\r\nRequires DOS 2.10 or later\r\n"},
      {2, 9, "\r\nRequires DOS 2.10 or later\r\n"},
      {2, 10, std::nullopt},
      {2, 11, std::nullopt},
      {3, 0, std::nullopt},
      {6, 22, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
    test::MemoryPlatform memory;
    FaultyPlatform platform(memory);
    platform.set_version(DosVersion{row.major, row.minor});
    EXPECT_EQ(startup_failure(platform), row.expected);
  }
}

}  // namespace
}  // namespace kestrune
