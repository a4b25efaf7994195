// The board's drive letters on host folders: the current drive is the deepest drive
// folder holding the working directory; the command line and KESTRUNE_DRIVE_<L> name
// the drives, in that precedence; what the operator is told of a drive's mapping, and
// a host folder's board name.
#include "host/drive_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host_platform.h"
#include "support/fixtures/read_through_platform.h"
#include "support/fixtures/temp_folder.h"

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
  // The folders of D and E lie inside that of C, so a path below d is on two drives at once and
  // the deeper one has to win.
  const std::vector<DriveFolder> drives = {{'C', root}, {'D', root + "/d"}, {'E', root + "/e"}};
  struct Row {
    std::string working_directory;
    char drive;
    std::string directory;
  };
  // Directories come back in upper case, with backslashes and without a drive letter or a closing
  // separator; the top of a drive is the empty string. A working directory on no drive falls back
  // to the top of C.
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
    const DriveMap p({drives, row.working_directory}, posix_system_calls());
    EXPECT_EQ(p.current_drive(), row.drive);
    for (char letter : {'C', 'D', 'E'}) {
      const auto dir = p.current_directory(letter);
      ASSERT_TRUE(dir.ok()) << letter;
      // The drives that are not current stand at their top, even C, whose folder also holds the
      // working directory.
      EXPECT_EQ(dir.value, letter == row.drive ? row.directory : "") << letter;
    }
    // An unmapped letter is an error and not an empty directory, which would look like the top of
    // a drive. Lower-case letters are accepted.
    EXPECT_EQ(p.current_directory('F').status.kind, FailureKind::PathNotFound);
    EXPECT_TRUE(p.current_directory('d').ok());
  }
  // Two letters for the very same folder: the later letter is the current drive.
  const DriveMap twins({{{'C', root + "/d"}, {'D', root + "/d"}}, root + "/d/Sub"},
                       posix_system_calls());
  EXPECT_EQ(twins.current_drive(), 'D');
  EXPECT_EQ(twins.current_directory('D').value, "SUB");
  // C maps the same folder but is not current, so it stays at its top while D is in SUB.
  EXPECT_EQ(twins.current_directory('C').value, "");
}

// Sets environment variables and the working directory for one test, and puts them
// back afterwards.
class HostEnvironment {
 public:
  // Clears all 26 variables, so that drives set in the shell running the tests cannot change a
  // result.
  HostEnvironment() : cwd_(fs::current_path()) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("KESTRUNE_DRIVE_") + letter;
      // The value is copied before unsetenv, which may invalidate the pointer getenv returned.
      if (const char* v = std::getenv(name.c_str())) saved_[name] = v;
      unsetenv(name.c_str());
    }
  }
  // Clearing comes first: a variable that the test set but that was unset before is not in saved_,
  // so restoring alone would leave it behind.
  ~HostEnvironment() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("KESTRUNE_DRIVE_") + letter).c_str());
    }
    for (const auto& [k, v] : saved_)
      setenv(k.c_str(), v.c_str(), 1);
    // The tests declare this object after their TempFolder, so it is destroyed first and the
    // process has left the folder by the time the TempFolder goes.
    fs::current_path(cwd_);
  }
  // An empty folder leaves the variable set but empty, which the drive settings tell apart from an
  // unset one.
  void set(char letter, const std::string& folder) {
    setenv((std::string("KESTRUNE_DRIVE_") + letter).c_str(), folder.c_str(), 1);
  }

 private:
  fs::path cwd_;
  // Holds the variables that were set at construction, including those set to an empty value.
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
    // The variables and the working directory must be in place before this line, because
    // drive_settings reads both when called.
    HostPlatform p(drive_settings({}, posix_system_calls()), posix_system_calls());
    EXPECT_EQ(p.current_drive(), 'C');
    // C is the working directory itself here, so the board starts at the top of C and HERE.TXT
    // lies in its root.
    EXPECT_EQ(p.current_directory('C').value, "");
    EXPECT_EQ(read_through(p, "C:\\HERE.TXT"), "in the working directory");
    EXPECT_EQ(read_through(p, "D:\\ON-D.TXT"), "on drive d");
    EXPECT_FALSE(p.current_directory('E').ok());
    EXPECT_FALSE(p.current_directory('A').ok());
  }
  {
    SCOPED_TRACE("drive C set");
    // The first environment ended with its block, so D is unmapped again here, as the last check
    // of this block expects.
    HostEnvironment env;
    env.set('C', root);
    fs::current_path(root + "/work/sub");
    HostPlatform p(drive_settings({}, posix_system_calls()), posix_system_calls());
    EXPECT_EQ(p.current_drive(), 'C');
    // With C set to the board's folder, the same working directory now lies two levels below the
    // top of the drive.
    EXPECT_EQ(p.current_directory('C').value, "WORK\\SUB");
    EXPECT_EQ(read_through(p, "C:\\TOP.TXT"), "at the top");
    EXPECT_FALSE(p.current_directory('D').ok());
  }
}

TEST(DriveMap, TheCommandLineWinsOverTheVariablesAndTheLaterOptionOverTheEarlier) {
  TempFolder board;
  const std::string root = board.path().string();
  HostEnvironment env;
  env.set('C', root + "/from-variable");
  env.set('D', root + "/d-variable");
  env.set('E', "");
  env.set('F', "");
  // The option for c counts for drive C, and the later one for C replaces it. F has an empty
  // variable but is mapped by its option.
  const DriveSettings settings = drive_settings(
      {{'c', root + "/first"}, {'F', root + "/f"}, {'C', root + "/second"}}, posix_system_calls());
  struct Row {
    char letter;
    std::string folder;  // empty: no drive
    DriveSource source;
  };
  const std::vector<Row> rows = {
      {'C', root + "/second", DriveSource::CommandLine},
      {'D', root + "/d-variable", DriveSource::Variable},
      {'E', "", DriveSource::Variable},  // set but empty: maps nothing
      {'F', root + "/f", DriveSource::CommandLine},
      {'G', "", DriveSource::Variable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.letter);
    const auto drive = std::find_if(settings.drives.begin(), settings.drives.end(),
                                    [&](const DriveFolder& d) { return d.letter == row.letter; });
    // Stops the test when a drive is missing or unexpected, so the iterator is not dereferenced at
    // the end of the list.
    ASSERT_EQ(drive != settings.drives.end(), !row.folder.empty());
    if (row.folder.empty()) continue;
    EXPECT_EQ(drive->folder, row.folder);
    EXPECT_EQ(drive->source, row.source);
  }
  // F is reported although the command line maps it: the list tells which variables are empty, not
  // which drives are missing.
  EXPECT_EQ(settings.empty_variables, "EF");
  // The later option has to replace the earlier entry; a second entry for C would leave the
  // outcome to the order of search.
  EXPECT_EQ(std::count_if(settings.drives.begin(), settings.drives.end(),
                          [](const DriveFolder& d) { return d.letter == 'C'; }),
            1);

  // Drive C named by neither is the working directory.
  const DriveSettings plain = drive_settings({{'D', root}}, posix_system_calls());
  const auto c = std::find_if(plain.drives.begin(), plain.drives.end(),
                              [](const DriveFolder& d) { return d.letter == 'C'; });
  ASSERT_NE(c, plain.drives.end());
  // Options for other drives leave C alone: its variable still names a folder and goes before the
  // working directory.
  EXPECT_EQ(c->source, DriveSource::Variable) << "KESTRUNE_DRIVE_C is still set";
  // An empty variable maps nothing, so C, unlike other letters, falls back to the working
  // directory instead of being absent.
  env.set('C', "");
  const DriveSettings unset = drive_settings({}, posix_system_calls());
  const auto working = std::find_if(unset.drives.begin(), unset.drives.end(),
                                    [](const DriveFolder& d) { return d.letter == 'C'; });
  ASSERT_NE(working, unset.drives.end());
  EXPECT_EQ(working->source, DriveSource::WorkingDirectory);
  EXPECT_EQ(working->folder, fs::current_path().string());
}

TEST(DriveMap, TheNoteOnADriveNamesTheSettingToChange) {
  TempFolder board;
  board.write("a-file", "");
  const std::string root = board.path().string();
  // The settings are filled in by hand, so the notes are tested without touching the environment.
  DriveSettings settings;
  settings.working_directory = root;
  settings.drives = {{'C', root, DriveSource::WorkingDirectory},
                     {'D', root + "/nowhere", DriveSource::Variable},
                     {'E', root + "/a-file", DriveSource::CommandLine},
                     {'F', root, DriveSource::Variable},
                     {'G', root, DriveSource::CommandLine}};
  settings.empty_variables = "H";
  const DriveMap map(settings, posix_system_calls());
  struct Row {
    char letter;
    std::string text;
    bool fault;
  };
  // The source of a drive picks the wording, so the operator is sent to the variable or to the
  // option. The note on C has text but is no fault, since the board can run from the working
  // directory; a properly mapped drive gets an empty note. A lower-case d is answered with the
  // upper-case variable name.
  const std::vector<Row> rows = {
      {'C',
       "KESTRUNE_DRIVE_C is not set, so drive C is the working directory " + root +
           ": set KESTRUNE_DRIVE_C to the board's folder, or give -C DIR",
       false},
      {'d', "KESTRUNE_DRIVE_D=" + root + "/nowhere is not a folder", true},
      {'E', root + "/a-file, given for drive E on the command line, is not a folder", true},
      {'F', "", false},
      {'G', "", false},
      {'H',
       "KESTRUNE_DRIVE_H is set but empty, so there is no drive H: set KESTRUNE_DRIVE_H to its "
       "folder, or give --drive H=DIR",
       true},
      {'Q', "drive Q is not mapped: set KESTRUNE_DRIVE_Q to its folder, or give --drive Q=DIR",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.letter);
    const DriveNote note = map.note(row.letter);
    EXPECT_EQ(note.text, row.text);
    EXPECT_EQ(note.fault, row.fault);
  }
  // The same fallback for C has another cause here, set but empty instead of unset, and the note
  // must say which.
  settings.empty_variables = "C";
  EXPECT_TRUE(DriveMap(settings, posix_system_calls())
                  .note('C')
                  .text.starts_with("KESTRUNE_DRIVE_C is set but empty, so drive C is the "
                                    "working directory "));
}

TEST(DriveMap, AHostFolderOnADriveHasItsBoardName) {
  TempFolder board;
  board.make_folder("bbs/Utils");
  board.make_folder("cd/games");
  board.write("bbs/files.bbs", "");
  TempFolder elsewhere;
  const std::string root = board.path().string();
  // The link lies outside every drive but leads into the board, so a name can be found only after
  // the link is resolved.
  fs::create_directory_symlink(root + "/bbs", elsewhere.path() / "link");
  const DriveMap map({{{'C', root}, {'D', root + "/cd"}}, root}, posix_system_calls());
  struct Row {
    std::string host_path;
    // An empty string stands for an existing folder that no drive holds, and no value for a path
    // that is not a folder. Callers must keep the two apart.
    std::optional<std::string> board_name;
  };
  // These names keep the folder's own case, take a lower-case drive letter and end in a backslash,
  // unlike what current_directory gives. Closing slashes and .. steps are resolved first, so
  // bbs/../bbs/Utils and bbs/Utils/ give the same name.
  const std::vector<Row> rows = {
      {root, "c:\\"},
      {root + "/bbs/Utils/", "c:\\bbs\\Utils\\"},
      {root + "/bbs/../bbs/Utils", "c:\\bbs\\Utils\\"},
      {root + "/cd/games", "d:\\games\\"},  // the deepest drive that holds it
      {(elsewhere.path() / "link").string(), "c:\\bbs\\"},
      {elsewhere.path().string(), ""},  // a folder, but on no drive
      {root + "/bbs/files.bbs", std::nullopt},
      {root + "/gone", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host_path);
    EXPECT_EQ(map.board_name_of_folder(row.host_path), row.board_name);
  }
}

}  // namespace
}  // namespace kestrune
