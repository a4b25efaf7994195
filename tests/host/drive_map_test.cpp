// The board's drive letters on host folders: the current drive is the deepest drive
// folder holding the working directory, and KESTRUNE_DRIVE_<L> names the drives.
#include "host/drive_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/host_platform.h"
#include "support/read_through_platform.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;
using test::read_through;

TEST(DriveMap, CurrentDriveIsTheDeepestDriveHoldingTheWorkingDirectory) {
  TempFolder board;
  TempFolder elsewhere;
  board.make_folder("d/Sub/deeper");
  board.make_folder("e");
  const std::string root = board.path().string();
  const std::vector<DriveFolder> drives = {{'C', root}, {'D', root + "/d"}, {'E', root + "/e"}};
  struct Row {
    std::string working_directory;
    char drive;
    std::string directory;
  };
  const std::vector<Row> rows = {
      {root, 'C', ""},
      {root + "/d", 'D', ""},
      {root + "/d/Sub", 'D', "SUB"},
      {root + "/d/Sub/deeper", 'D', "SUB\\DEEPER"},
      {root + "/d/Sub/deeper/", 'D', "SUB\\DEEPER"},
      {root + "/e", 'E', ""},
      {elsewhere.path().string(), 'C', ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.working_directory);
    const DriveMap p(drives, row.working_directory, posix_system_calls());
    EXPECT_EQ(p.current_drive(), row.drive);
    for (char letter : {'C', 'D', 'E'}) {
      const auto dir = p.current_directory(letter);
      ASSERT_TRUE(dir.ok()) << letter;
      EXPECT_EQ(dir.value, letter == row.drive ? row.directory : "") << letter;
    }
    EXPECT_EQ(p.current_directory('F').status.kind, FailureKind::PathNotFound);
    EXPECT_TRUE(p.current_directory('d').ok());
  }
  // Two letters for the very same folder: the later letter is the current drive.
  const DriveMap twins({{'C', root + "/d"}, {'D', root + "/d"}}, root + "/d/Sub",
                       posix_system_calls());
  EXPECT_EQ(twins.current_drive(), 'D');
  EXPECT_EQ(twins.current_directory('D').value, "SUB");
  EXPECT_EQ(twins.current_directory('C').value, "");
}

// Sets environment variables and the working directory for one test, and puts them
// back afterwards.
class HostEnvironment {
 public:
  HostEnvironment() : cwd_(fs::current_path()) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("KESTRUNE_DRIVE_") + letter;
      if (const char* v = std::getenv(name.c_str())) saved_[name] = v;
      unsetenv(name.c_str());
    }
  }
  ~HostEnvironment() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("KESTRUNE_DRIVE_") + letter).c_str());
    }
    for (const auto& [k, v] : saved_)
      setenv(k.c_str(), v.c_str(), 1);
    fs::current_path(cwd_);
  }
  void set(char letter, const std::string& folder) {
    setenv((std::string("KESTRUNE_DRIVE_") + letter).c_str(), folder.c_str(), 1);
  }

 private:
  fs::path cwd_;
  std::map<std::string, std::string> saved_;
};

TEST(DriveMap, DrivesFromTheEnvironment) {
  TempFolder board;
  board.write("work/sub/here.txt", "in the working directory");
  board.write("top.txt", "at the top");
  board.write("d/on-d.txt", "on drive d");
  const std::string root = board.path().string();
  {
    SCOPED_TRACE("drive C unset: the working directory");
    HostEnvironment env;
    env.set('D', root + "/d");
    env.set('E', "");
    fs::current_path(root + "/work/sub");
    HostPlatform p = HostPlatform::from_environment();
    EXPECT_EQ(p.current_drive(), 'C');
    EXPECT_EQ(p.current_directory('C').value, "");
    EXPECT_EQ(read_through(p, "C:\\HERE.TXT"), "in the working directory");
    EXPECT_EQ(read_through(p, "D:\\ON-D.TXT"), "on drive d");
    EXPECT_FALSE(p.current_directory('E').ok());
    EXPECT_FALSE(p.current_directory('A').ok());
  }
  {
    SCOPED_TRACE("drive C set");
    HostEnvironment env;
    env.set('C', root);
    fs::current_path(root + "/work/sub");
    HostPlatform p = HostPlatform::from_environment();
    EXPECT_EQ(p.current_drive(), 'C');
    EXPECT_EQ(p.current_directory('C').value, "WORK\\SUB");
    EXPECT_EQ(read_through(p, "C:\\TOP.TXT"), "at the top");
    EXPECT_FALSE(p.current_directory('D').ok());
  }
}

}  // namespace
}  // namespace kestrune
