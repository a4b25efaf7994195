// The device names that opening a channel recognises: the nine names with their colon.
#include "files/device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;

// Looks up each name of a table with device_for_name and compares the result with the device
// expected, or with nothing where the name must be left to the ordinary file rules.
TEST(DeviceName, NineNamesWithTheirColon) {
  struct Row {
    std::string name;
    std::optional<DosDevice> device;
  };
  // The name and its colon must stand at the very start, in either case; what follows the colon
  // does not matter. The last row begins with byte 0xCC, which is 'L' (0x4C) with the high bit
  // set, so a comparison that dropped that bit would wrongly find LPT1.
  const std::vector<Row> rows = {
      {"KYBD:", DosDevice::Kybd},
      {"SCRN:", DosDevice::Scrn},
      {"CONS:", DosDevice::Cons},
      {"COM1:", DosDevice::Com1},
      {"COM2:", DosDevice::Com2},
      {"LPT1:", DosDevice::Lpt1},
      {"LPT2:", DosDevice::Lpt2},
      {"LPT3:", DosDevice::Lpt3},
      {"PIPE:", DosDevice::Pipe},
      {"lpt1:", DosDevice::Lpt1},
      {"Com2:", DosDevice::Com2},
      {"sCrN:", DosDevice::Scrn},
      {"LPT1:anything\\at all", DosDevice::Lpt1},
      {"LPT1", std::nullopt},
      {"LPT1.TXT", std::nullopt},
      {"LPT1\\", std::nullopt},
      {"LPT4:", std::nullopt},
      {"COM3:", std::nullopt},
      {"CON:", std::nullopt},
      {"LPT:", std::nullopt},
      {"LPT11:", std::nullopt},
      {" LPT1:", std::nullopt},
      {"c:\\LPT1:", std::nullopt},
      {"", std::nullopt},
      {"\xcc"
       "PT1:",
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("name '" + printable(row.name) + "'");
    EXPECT_EQ(device_for_name(row.name), row.device);
  }
}

}  // namespace
}  // namespace kestrune
