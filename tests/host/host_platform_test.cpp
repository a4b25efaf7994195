#include "host/host_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/renaming.h"
#include "host/errno_table.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::TempFolder;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// The bytes of a file opened through the platform, or the failure kind's number.
std::string content(Platform& p, std::string_view full_name) {
  const auto opened = p.open_file(full_name, OpenAccess::ReadOnly);
  if (!opened.ok()) return "kind " + std::to_string(static_cast<int>(opened.status.kind));
  std::string bytes;
  std::uint8_t buffer[512];
  for (;;) {
    const auto got = p.read(opened.value, buffer);
    if (!got.ok() || got.value == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), got.value);
  }
  p.close(opened.value);
  return bytes;
}

FailureKind kind_of(const PlatformStatus& s) {
  return s.kind;
}

TEST(HostPlatform, CurrentDriveIsTheDeepestDriveHoldingTheWorkingDirectory) {
  TempFolder board;
  TempFolder elsewhere;
  board.make_folder("d/Sub/deeper");
  board.make_folder("e");
  const std::string root = board.path().string();
  const std::vector<HostPlatform::DriveFolder> drives = {
      {'C', root}, {'D', root + "/d"}, {'E', root + "/e"}};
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
    HostPlatform p(drives, row.working_directory);
    EXPECT_EQ(p.current_drive(), row.drive);
    for (char letter : {'C', 'D', 'E'}) {
      const auto dir = p.current_directory(letter);
      ASSERT_TRUE(dir.ok()) << letter;
      EXPECT_EQ(dir.value, letter == row.drive ? row.directory : "") << letter;
    }
    EXPECT_EQ(kind_of(p.current_directory('F').status), FailureKind::PathNotFound);
    EXPECT_TRUE(p.current_directory('d').ok());
  }
  // Two letters for the very same folder: the later letter is the current drive.
  HostPlatform twins({{'C', root + "/d"}, {'D', root + "/d"}}, root + "/d/Sub");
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

TEST(HostPlatform, DrivesFromTheEnvironment) {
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
    EXPECT_EQ(content(p, "C:\\HERE.TXT"), "in the working directory");
    EXPECT_EQ(content(p, "D:\\ON-D.TXT"), "on drive d");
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
    EXPECT_EQ(content(p, "C:\\TOP.TXT"), "at the top");
    EXPECT_FALSE(p.current_directory('D').ok());
  }
}

TEST(HostPlatform, NamesResolveWithoutRegardToCase) {
  TempFolder board;
  board.write("Bbs/Files.Bbs", "mixed");
  board.write("twins/files.bbs", "lower");
  board.write("twins/Files.bbs", "mixed");
  board.write("twins/FILES.BBS", "upper");
  board.write("dirs/area/x.txt", "in the folder");
  board.write("dirs/AREA", "a file");
  board.write("dirs/area2/x.txt", "lower folder");
  board.write("dirs/AREA2/x.txt", "upper folder");
  board.write("longfilename.txt", "long");
  board.write("abcdefghij", "nine and more");
  board.write("\xe9t\xe9.txt", "high bytes");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root);

  struct Row {
    std::string full_name;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"C:\\BBS\\FILES.BBS", "mixed"},
      {"C:/BBS/FILES.BBS", "mixed"},
      {"C:\\TWINS\\FILES.BBS", "upper"},
      {"C:\\DIRS\\AREA\\X.TXT", "in the folder"},
      {"C:\\DIRS\\AREA", "a file"},
      {"C:\\DIRS\\AREA2\\X.TXT", "upper folder"},
      {"C:\\LONGFILENAME.TXT", "long"},
      {"C:\\ABCDEFGH.IJ", "kind 2"},
      {"C:\\\xe9T\xe9.TXT", "high bytes"},
      {"C:\\\xc9T\xc9.TXT", "kind 2"},
      {"C:\\BBS\\NOPE.BBS", "kind 2"},
      {"C:\\NOPE\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\FILES.BBS\\X", "kind 3"},
      {"C:\\BBS\\\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\.\\FILES.BBS", "kind 3"},
      {"C:\\BBS\\..\\BBS\\FILES.BBS", "kind 3"},
      {"C:\\..\\" + fs::path(root).filename().string() + "\\BBS\\FILES.BBS", "kind 3"},
      {"Q:\\BBS\\FILES.BBS", "kind 3"},
      {"C:\\BBS", "kind 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(test::printable(row.full_name));
    EXPECT_EQ(content(p, row.full_name), row.expected);
  }
}

TEST(HostPlatform, SearchDeliversOrdinaryShortNamesInUpperCaseByteOrder) {
  TempFolder board;
  for (const char* name : {"b.txt", "A.TXT", "c.Txt", "_x.txt", "Z.TXT", ".hidden.txt", "a.txtx",
                           "longfilename.txt", "notes.doc"}) {
    board.write(std::string("s/") + name, name);
  }
  board.make_folder("s/d.txt");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root);

  DirectorySearch search;
  Names found;
  for (auto m = p.find_first("C:\\S\\*.TXT", search); m.ok(); m = p.find_next(search)) {
    found.push_back(m.value);
  }
  EXPECT_EQ(found, (Names{"A.TXT", "B.TXT", "C.TXT", "Z.TXT", "_X.TXT"}));
  EXPECT_EQ(kind_of(p.find_next(search).status), FailureKind::FileNotFound);
  EXPECT_EQ(kind_of(p.find_first("C:\\S\\*.BAK", search).status), FailureKind::FileNotFound);
  EXPECT_EQ(kind_of(p.find_first("C:\\NOPE\\*.TXT", search).status), FailureKind::PathNotFound);
  EXPECT_EQ(kind_of(p.find_first("C:\\*\\*.TXT", search).status), FailureKind::PathNotFound);
  EXPECT_EQ(kind_of(p.find_first("Q:\\*.TXT", search).status), FailureKind::PathNotFound);
}

TEST(HostPlatform, ReadOnlyIsTheOwnerWriteBitEvenForRoot) {
  TempFolder board;
  struct Row {
    std::string name;
    std::string full;
    fs::perms mode;
    bool read_only;
  };
  using P = fs::perms;
  const std::vector<Row> rows = {
      {"ro.txt", "C:\\RO.TXT", P::owner_read | P::group_read | P::others_read, true},
      {"others.txt", "C:\\OTHERS.TXT", P::owner_read | P::group_all | P::others_all, true},
      {"owner.txt", "C:\\OWNER.TXT", P::owner_read | P::owner_write, false},
  };
  const std::string root = board.path().string();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    board.write(row.name, "kept");
    fs::permissions(board.path() / row.name, row.mode);
    if (geteuid() == 0) {
      // The host itself would let root write it: the rule is the program's own.
      EXPECT_EQ(access((board.path() / row.name).c_str(), W_OK), 0);
    }
    HostPlatform p({{'C', root}}, root);
    const std::string& full = row.full;
    const FailureKind refused = row.read_only ? FailureKind::AccessDenied : FailureKind::None;

    const auto reading = p.open_file(full, OpenAccess::ReadOnly);
    EXPECT_TRUE(reading.ok());
    if (reading.ok()) p.close(reading.value);
    const auto writing = p.open_file(full, OpenAccess::WriteOnly);
    EXPECT_EQ(kind_of(writing.status), refused);
    if (writing.ok()) p.close(writing.value);
    const auto created = p.create_file(full);
    EXPECT_EQ(kind_of(created.status), refused);
    if (created.ok()) p.close(created.value);
    if (row.read_only) {
      EXPECT_EQ(board.read(row.name), "kept");
      EXPECT_EQ(kind_of(p.delete_file(full)), FailureKind::AccessDenied);
      EXPECT_TRUE(board.exists(row.name));
    } else {
      EXPECT_EQ(board.read(row.name), "");  // the create emptied it
      EXPECT_EQ(kind_of(p.delete_file(full)), FailureKind::None);
      EXPECT_FALSE(board.exists(row.name));
    }
  }
}

TEST(HostPlatform, RenameNeverReplacesAndKeepsTheOldNamesCase) {
  struct Row {
    const char* what;
    Names before;  // host files in the drive's root ("name/" for a folder)
    std::string old_name;
    std::string new_name;
    FailureKind kind;
    Names after;
  };
  const std::vector<Row> rows = {
      {"new name free, lower case",
       {"a.txt"},
       "C:\\A.TXT",
       "C:\\NEW.TXT",
       FailureKind::None,
       {"new.txt"}},
      {"new name free, upper case",
       {"A.TXT"},
       "C:\\A.TXT",
       "C:\\NEW.TXT",
       FailureKind::None,
       {"NEW.TXT"}},
      {"new name free, mixed",
       {"Files.bbs"},
       "C:\\FILES.BBS",
       "C:\\FILES.BAK",
       FailureKind::None,
       {"Files.bak"}},
      {"into a folder",
       {"a.txt", "sub/"},
       "C:\\A.TXT",
       "C:\\SUB\\A.TXT",
       FailureKind::None,
       {"sub", "sub/a.txt"}},
      {"new name exists",
       {"a.txt", "b.txt"},
       "C:\\A.TXT",
       "C:\\B.TXT",
       FailureKind::AccessDenied,
       {"a.txt", "b.txt"}},
      {"new name exists in another case",
       {"a.txt", "B.tXt"},
       "C:\\A.TXT",
       "C:\\B.TXT",
       FailureKind::AccessDenied,
       {"B.tXt", "a.txt"}},
      {"new name is a folder",
       {"a.txt", "b.txt/"},
       "C:\\A.TXT",
       "C:\\B.TXT",
       FailureKind::AccessDenied,
       {"a.txt", "b.txt"}},
      {"same name in another case",
       {"a.txt"},
       "C:\\A.TXT",
       "C:\\a.txt",
       FailureKind::AccessDenied,
       {"a.txt"}},
      {"old file missing",
       {"b.txt"},
       "C:\\A.TXT",
       "C:\\C.TXT",
       FailureKind::FileNotFound,
       {"b.txt"}},
      {"old folder missing",
       {"b.txt"},
       "C:\\NOPE\\A.TXT",
       "C:\\C.TXT",
       FailureKind::PathNotFound,
       {"b.txt"}},
      {"new folder missing",
       {"a.txt"},
       "C:\\A.TXT",
       "C:\\NOPE\\A.TXT",
       FailureKind::PathNotFound,
       {"a.txt"}},
      {"drive missing", {"a.txt"}, "Q:\\A.TXT", "Q:\\B.TXT", FailureKind::PathNotFound, {"a.txt"}},
      {"across drives", {"a.txt"}, "C:\\A.TXT", "D:\\A.TXT", FailureKind::NotSameDevice, {"a.txt"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    for (const auto& name : row.before) {
      if (name.back() == '/') {
        board.make_folder(name);
      } else {
        board.write(name, name);
      }
    }
    const std::string root = board.path().string();
    HostPlatform p({{'C', root}, {'D', root + "/sub"}}, root);
    EXPECT_EQ(kind_of(p.rename_file(row.old_name, row.new_name)), row.kind);
    Names after;
    for (const auto& e : fs::recursive_directory_iterator(board.path())) {
      after.push_back(fs::relative(e.path(), board.path()).string());
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, row.after);
    for (const auto& name : row.before) {
      if (name.back() != '/' && board.exists(name)) {
        EXPECT_EQ(board.read(name), name);
      }
    }
  }
}

TEST(HostPlatform, NewNamesTakeTheCaseLastSeenAtTheirPath) {
  TempFolder board;
  board.write("OPENED.TXT", "x");
  board.write("GONE.TXT", "x");
  board.write("Mixed.Txt", "x");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root);

  const auto opened = p.open_file("C:\\OPENED.TXT", OpenAccess::ReadOnly);
  ASSERT_TRUE(opened.ok());
  p.close(opened.value);
  EXPECT_TRUE(p.delete_file("C:\\OPENED.TXT").ok());
  EXPECT_TRUE(p.delete_file("C:\\GONE.TXT").ok());
  EXPECT_TRUE(p.rename_file("C:\\MIXED.TXT", "C:\\OTHER.TXT").ok());
  for (const char* name : {"C:\\OPENED.TXT", "C:\\GONE.TXT", "C:\\MIXED.TXT", "C:\\NEW.TXT"}) {
    const auto created = p.create_file(name);
    ASSERT_TRUE(created.ok()) << name;
    p.close(created.value);
  }
  EXPECT_EQ(board.list(), (Names{"GONE.TXT", "Mixed.Txt", "OPENED.TXT", "Other.Txt", "new.txt"}));
}

TEST(StyledLike, TakesTheModelsCasePositionByPosition) {
  struct Row {
    std::string component;
    std::string model;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"FILES.BAK", "FILES.BBS", "FILES.BAK"}, {"FILES.BAK", "files.bbs", "files.bak"},
      {"FILES.BAK", "Files.bbs", "Files.bak"}, {"FILES.BAK", "fILES.bbs", "fILES.bak"},
      {"NEWFILES.BAK", "Ab", "Newfiles.bak"},  {"A1B.TXT", "x", "a1b.txt"},
      {"FILES.BAK", "1234", "files.bak"},      {"FILES.BAK", "", "files.bak"},
      {"\xe9T.TXT", "AB", "\xe9T.TXT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.component + " like " + row.model);
    EXPECT_EQ(styled_like(row.component, row.model), row.expected);
  }
}

// Runs a child that opens the file through its own HostPlatform and holds it until
// told to go.
class HoldingChild {
 public:
  HoldingChild(const std::string& root, std::string_view full_name, OpenAccess access) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      HostPlatform p({{'C', root}}, root);
      const auto opened = p.open_file(full_name, access);
      const char status = opened.ok() ? 'y' : 'n';
      if (write(ready[1], &status, 1) != 1) _exit(2);
      char ignored;
      while (read(go[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char status = 'n';
    if (read(ready[0], &status, 1) != 1) status = 'n';
    close(ready[0]);
    opened_ = status == 'y';
  }
  ~HoldingChild() { release(); }
  bool opened() const { return opened_; }
  void release() {
    if (go_ < 0) return;
    close(go_);
    go_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool opened_ = false;
};

TEST(HostPlatform, SharingConflictsBetweenProcesses) {
  enum class Try { Read, Write, Create };
  struct Row {
    OpenAccess child;
    Try parent;
    FailureKind kind;
  };
  const std::vector<Row> rows = {
      {OpenAccess::WriteOnly, Try::Read, FailureKind::SharingViolation},
      {OpenAccess::WriteOnly, Try::Write, FailureKind::SharingViolation},
      {OpenAccess::WriteOnly, Try::Create, FailureKind::SharingViolation},
      {OpenAccess::ReadOnly, Try::Read, FailureKind::None},
      {OpenAccess::ReadOnly, Try::Write, FailureKind::SharingViolation},
      {OpenAccess::ReadOnly, Try::Create, FailureKind::SharingViolation},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("child " + std::string(row.child == OpenAccess::ReadOnly ? "reads" : "writes") +
                 ", parent try " + std::to_string(static_cast<int>(row.parent)));
    TempFolder board;
    board.write("shared.txt", "held");
    const std::string root = board.path().string();
    HostPlatform p({{'C', root}}, root);
    HoldingChild child(root, "C:\\SHARED.TXT", row.child);
    ASSERT_TRUE(child.opened());

    auto attempt = [&] {
      const auto r = row.parent == Try::Read ? p.open_file("C:\\SHARED.TXT", OpenAccess::ReadOnly)
                     : row.parent == Try::Write
                         ? p.open_file("C:\\SHARED.TXT", OpenAccess::WriteOnly)
                         : p.create_file("C:\\SHARED.TXT");
      if (r.ok()) p.close(r.value);
      return r.status.kind;
    };
    EXPECT_EQ(attempt(), row.kind);
    EXPECT_EQ(board.read("shared.txt"), "held");
    child.release();
    EXPECT_EQ(attempt(), FailureKind::None);
  }
}

TEST(HostPlatform, OpensOfOneProcessNeverConflict) {
  TempFolder board;
  board.write("shared.txt", "held");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root);
  HostPlatform other({{'C', root}}, root);
  const auto writing = p.open_file("C:\\SHARED.TXT", OpenAccess::WriteOnly);
  ASSERT_TRUE(writing.ok());
  const auto reading = p.open_file("C:\\SHARED.TXT", OpenAccess::ReadOnly);
  EXPECT_TRUE(reading.ok());
  const auto again = other.open_file("C:\\SHARED.TXT", OpenAccess::WriteOnly);
  EXPECT_TRUE(again.ok());
  p.close(writing.value);
  if (reading.ok()) p.close(reading.value);
  if (again.ok()) other.close(again.value);
}

TEST(HostErrors, StatusFromErrnoTable) {
  struct Row {
    int error_number;
    const char* name;
    PlatformStatus status;
  };
  using K = FailureKind;
  using F = DeviceFault;
  const std::vector<Row> rows = {
      {EIO, "EIO", PlatformStatus::critical(F::GeneralFailure)},
      {EROFS, "EROFS", PlatformStatus::critical(F::WriteProtected)},
      {ENOMEDIUM, "ENOMEDIUM", PlatformStatus::critical(F::DriveNotReady)},
      {EMEDIUMTYPE, "EMEDIUMTYPE", PlatformStatus::critical(F::UnknownMedium)},
      {ENXIO, "ENXIO", PlatformStatus::critical(F::UnknownUnit)},
      {ENODEV, "ENODEV", PlatformStatus::critical(F::UnknownUnit)},
      {ENOENT, "ENOENT", PlatformStatus::failed(K::FileNotFound)},
      {ENOTDIR, "ENOTDIR", PlatformStatus::failed(K::PathNotFound)},
      {ENAMETOOLONG, "ENAMETOOLONG", PlatformStatus::failed(K::PathNotFound)},
      {ELOOP, "ELOOP", PlatformStatus::failed(K::PathNotFound)},
      {EACCES, "EACCES", PlatformStatus::failed(K::AccessDenied)},
      {EPERM, "EPERM", PlatformStatus::failed(K::AccessDenied)},
      {EISDIR, "EISDIR", PlatformStatus::failed(K::AccessDenied)},
      {EEXIST, "EEXIST", PlatformStatus::failed(K::AccessDenied)},
      {ENOTEMPTY, "ENOTEMPTY", PlatformStatus::failed(K::AccessDenied)},
      {EBUSY, "EBUSY", PlatformStatus::failed(K::SharingViolation)},
      {ETXTBSY, "ETXTBSY", PlatformStatus::failed(K::SharingViolation)},
      {EAGAIN, "EAGAIN", PlatformStatus::failed(K::LockViolation)},
      {EMFILE, "EMFILE", PlatformStatus::failed(K::NoHandleFree)},
      {ENFILE, "ENFILE", PlatformStatus::failed(K::NoHandleFree)},
      {EXDEV, "EXDEV", PlatformStatus::failed(K::NotSameDevice)},
      {ENOSPC, "ENOSPC", PlatformStatus::failed(K::NoDirectoryEntry)},
      {EDQUOT, "EDQUOT", PlatformStatus::failed(K::NoDirectoryEntry)},
      {EINVAL, "EINVAL (any other)", PlatformStatus::failed(K::AccessDenied)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PlatformStatus s = status_from_errno(row.error_number);
    EXPECT_EQ(static_cast<int>(s.kind), static_cast<int>(row.status.kind));
    EXPECT_EQ(static_cast<int>(s.fault), static_cast<int>(row.status.fault));
    EXPECT_FALSE(s.ok());
  }
}

}  // namespace
}  // namespace kestrune
