/*
 * Runs HostPlatform on real temporary folders and compares the status of each operation with what
 * the disk then holds: searches, read-only files, renames and their undoing, sharing, holds, views
 * and attributes. System calls are the real ones except where a lock refusal is played or a lease
 * would get in the way. Conflicts need a second process, so a forked child holds the file, while
 * the hold test lets separate platforms stand for processes. A rename within a folder is put off
 * until one of its names is needed, so the order of calls matters where a test looks at the disk
 * after one.
 */
#include "host/host_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/doubles/system_calls_double.h"
#include "support/fixtures/read_through_platform.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::TempFolder;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;
using test::read_through;

// Drops the device fault, so checks made through it compare the kind of failure alone.
FailureKind kind_of(const PlatformStatus& s) {
  return s.kind;
}

TEST(HostPlatform, SearchDeliversOrdinaryShortNamesInUpperCaseByteOrder) {
  TempFolder board;
  // Four of these are left out although they end in .txt or nearly so: the hidden one, the
  // extension of four letters, the name longer than eight, and d.txt below, which is a folder.
  // Order is that of the upper-case names: _ comes after Z but before z, so _X.TXT is last only if
  // names are raised before sorting.
  for (const char* name : {"b.txt", "A.TXT", "c.Txt", "_x.txt", "Z.TXT", ".hidden.txt", "a.txtx",
                           "longfilename.txt", "notes.doc"}) {
    board.write(std::string("s/") + name, name);
  }
  board.make_folder("s/d.txt");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root, posix_system_calls());

  DirectorySearch search;
  Names found;
  // The search object carries the position from one call to the next, and find_first starts it
  // afresh, which lets the checks below use the same object again.
  for (auto m = p.find_first("C:\\S\\*.TXT", search); m.ok(); m = p.find_next(search)) {
    found.push_back(m.value);
  }
  EXPECT_EQ(found, (Names{"A.TXT", "B.TXT", "C.TXT", "Z.TXT", "_X.TXT"}));
  EXPECT_EQ(kind_of(p.find_next(search).status), FailureKind::FileNotFound);
  EXPECT_EQ(kind_of(p.find_first("C:\\S\\*.BAK", search).status), FailureKind::FileNotFound);
  EXPECT_EQ(kind_of(p.find_first("C:\\NOPE\\*.TXT", search).status), FailureKind::PathNotFound);
  // A wildcard counts in the last component only; in a folder's place it is not expanded and the
  // path is not found.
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
  // The owner's write bit alone decides. others.txt can be written by group and others and still
  // counts as read-only, because the owner's bit is off.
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
    HostPlatform p({{'C', root}}, root, posix_system_calls());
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
      // The host asks for write permission on the folder, not on the file, when a name is removed,
      // so this refusal has to come from the platform itself.
      EXPECT_EQ(kind_of(p.delete_file(full)), FailureKind::AccessDenied);
      EXPECT_TRUE(board.exists(row.name));
    } else {
      EXPECT_EQ(board.read(row.name), "");  // the create emptied it
      EXPECT_EQ(kind_of(p.delete_file(full)), FailureKind::None);
      EXPECT_FALSE(board.exists(row.name));
    }
  }
}

// In its own folder the file takes the new name as a second one: its own name bears it
// until a new file takes that name, or the rename is given back.
TEST(HostPlatform, RenameNeverReplacesAndKeepsTheOldNamesCase) {
  struct Row {
    const char* what;
    Names before;  // host files in the drive's root ("name/" for a folder)
    std::string old_name;
    std::string new_name;
    FailureKind kind;
    Names after;
  };
  // A name that exists in whatever case, as a file or a folder, refuses the rename, and so does
  // the file's own name in another case. A free name is styled after the old one: Files.bbs
  // becomes Files.bak.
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
    // D: lies inside C:'s folder, on the same host disk, so the refusal across drives rests on the
    // drive letters and not on the host. In that row the folder sub does not even exist, which
    // shows that the drives are compared before the new folder is looked up.
    HostPlatform p({{'C', root}, {'D', root + "/sub"}}, root, posix_system_calls());
    // Walks the disk directly, not through the platform, since a look-up there could itself
    // complete a rename that is still put off. Sorted, because the walk has no set order.
    const auto names_now = [&] {
      Names names;
      for (const auto& e : fs::recursive_directory_iterator(board.path())) {
        names.push_back(fs::relative(e.path(), board.path()).string());
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    EXPECT_EQ(kind_of(p.rename_file(row.old_name, row.new_name)), row.kind);
    // A rename within a folder is made once anything else asks for one of its names.
    p.attributes(row.new_name);
    EXPECT_EQ(names_now(), row.after);
    // Each file was written with its own name as content, so whatever still stands under an old
    // name must be the same file.
    for (const auto& name : row.before) {
      if (name.back() != '/' && board.exists(name)) {
        EXPECT_EQ(board.read(name), name);
      }
    }
    // Given back, the old name alone bears the file again.
    if (row.kind == FailureKind::None) {
      // The arguments go from the present name to the former one, the reverse of the rename above.
      EXPECT_TRUE(p.rename_back(row.new_name, row.old_name).ok());
      Names before;
      // The disk walk gives folders without the closing slash that marks them in the row.
      for (const auto& name : row.before)
        before.push_back(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
      std::sort(before.begin(), before.end());
      EXPECT_EQ(names_now(), before) << "a move between folders goes back too";
    }
  }
}

// Runs a child that opens the file through its own HostPlatform and holds it until
// told to go.
class HoldingChild {
 public:
  // Returns only after the child has told whether its open succeeded, so the parent's attempts
  // cannot run ahead of the child's hold. One pipe carries that answer; the other carries no data
  // and serves by being closed.
  HoldingChild(const std::string& root, std::string_view full_name, OpenAccess access) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The child must drop its copy of the write end of go: while it held one, its own read would
      // never meet the end of the pipe and it would wait for ever.
      close(ready[0]);
      close(go[1]);
      HostPlatform p({{'C', root}}, root, posix_system_calls());
      const auto opened = p.open_file(full_name, access);
      const char status = opened.ok() ? 'y' : 'n';
      // _exit leaves without running the exit handlers and flushing the buffers copied from the
      // parent, which would repeat the test program's output.
      if (write(ready[1], &status, 1) != 1) _exit(2);
      char ignored;
      // Blocks with the file open until the parent closes its end. The parent's death closes it
      // too, so no child is left waiting.
      while (read(go[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies before answering makes the
    // read below return 0, which is taken as not opened, instead of blocking.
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
  // Closing the pipe ends the child, and waiting for it makes sure that its hold on the file is
  // gone before this returns. A second call, such as the destructor's after an explicit one, finds
  // go_ negative and does nothing.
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
  // Readers share with readers; a writer on either side conflicts, and a create counts as writing.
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
    HostPlatform p({{'C', root}}, root, posix_system_calls());
    HoldingChild child(root, "C:\\SHARED.TXT", row.child);
    ASSERT_TRUE(child.opened());

    // Closes what it opened, so that the same attempt can be made again after the child has gone.
    auto attempt = [&] {
      const auto r = row.parent == Try::Read ? p.open_file("C:\\SHARED.TXT", OpenAccess::ReadOnly)
                     : row.parent == Try::Write
                         ? p.open_file("C:\\SHARED.TXT", OpenAccess::WriteOnly)
                         : p.create_file("C:\\SHARED.TXT");
      if (r.ok()) p.close(r.value);
      return r.status.kind;
    };
    EXPECT_EQ(attempt(), row.kind);
    // This matters most for the create: a refused one must not have emptied the file first.
    EXPECT_EQ(board.read("shared.txt"), "held");
    child.release();
    EXPECT_EQ(attempt(), FailureKind::None);
  }
}

// Sharing is judged between processes, not between platform objects: two writers and a reader are
// open at once here, one of the writers on a second HostPlatform.
TEST(HostPlatform, OpensOfOneProcessNeverConflict) {
  TempFolder board;
  board.write("shared.txt", "held");
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root, posix_system_calls());
  HostPlatform other({{'C', root}}, root, posix_system_calls());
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

TEST(HostPlatform, AListingLockedElsewhereIsNotReplaced) {
  test::ScriptedBoard s;
  s.board.write("files.bbs", "another program's listing");
  // POSIX lets a lock held by another process be reported by either number. Both must become a
  // sharing violation, EACCES too, which elsewhere means access denied.
  for (const int held : {EAGAIN, EACCES}) {
    SCOPED_TRACE(held);
    test::g_script.lock_errno = held;
    const auto created = s.host.create_file("C:\\FILES.BBS");
    EXPECT_EQ(created.status.kind, FailureKind::SharingViolation);
    EXPECT_EQ(s.host.open_file("C:\\FILES.BBS", OpenAccess::WriteOnly).status.kind,
              FailureKind::SharingViolation);
    // The refused create must leave no temporary file beside the listing.
    EXPECT_EQ(s.board.list(), Names{"files.bbs"});
    EXPECT_EQ(s.board.read("files.bbs"), "another program's listing");
  }
}

TEST(HostPlatform, AHoldForReadingSharesWithReadersButNotWithARun) {
  TempFolder board;
  board.write("held.ctl", "c:\\area\\\r\n");
  const std::string root = board.path().string();
  // Each platform stands for another process: their holds are on files of their own.
  std::vector<std::unique_ptr<HostPlatform>> processes;
  // The platforms are held by pointer because the vector grows with each call; the addresses
  // handed out earlier must stay valid.
  const auto open_in_another = [&] {
    processes.push_back(std::make_unique<HostPlatform>(
        std::vector<HostPlatform::DriveFolder>{{'C', root}}, root, posix_system_calls()));
    const auto opened = processes.back()->open_file("C:\\HELD.CTL", OpenAccess::ReadOnly);
    EXPECT_TRUE(opened.ok());
    return std::make_pair(processes.back().get(), opened.value);
  };
  const auto [check, check_file] = open_in_another();
  const auto [second_check, second_file] = open_in_another();
  EXPECT_TRUE(check->hold_for_reading(check_file).ok());
  EXPECT_TRUE(second_check->hold_for_reading(second_file).ok()) << "two checks at once";
  const auto [run, run_file] = open_in_another();
  // A run needs the file to itself, so two holds for reading refuse it. The refusal leaves
  // run_file open, and the same file gets its hold below once both checks have closed.
  EXPECT_EQ(run->hold_for_run(run_file).kind, FailureKind::SharingViolation);
  check->close(check_file);
  second_check->close(second_file);
  EXPECT_TRUE(run->hold_for_run(run_file).ok()) << "closing the file lets the hold go";
  const auto [late_check, late_file] = open_in_another();
  // The exclusion works the other way too: a check that comes during a run is refused.
  EXPECT_EQ(late_check->hold_for_reading(late_file).kind, FailureKind::SharingViolation);
  late_check->close(late_file);
  run->close(run_file);
}

TEST(HostPlatform, AViewHoldsTheFileAsItStoodAndReadsGoOnFromItsEnd) {
  TempFolder board;
  const std::string listing(10000, 'x');
  board.write("files.bak", listing);
  const std::string root = board.path().string();
  HostPlatform p({{'C', root}}, root, posix_system_calls());
  const auto opened = p.open_file("C:\\FILES.BAK", OpenAccess::ReadOnly);
  ASSERT_TRUE(opened.ok());
  // The view covers the bytes from the read position to the end and moves the position there, so a
  // second view finds nothing left.
  const auto view = p.view_rest(opened.value);
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(std::string(view.value.begin(), view.value.end()), listing);
  EXPECT_TRUE(p.view_rest(opened.value).value.empty()) << "the file is laid once";
  // Bytes another program appends come from the reads that follow.
  std::ofstream(board.path() / "files.bak", std::ios::app) << "AFTER.ZIP  uploaded meanwhile\r\n";
  // The stream above was a temporary and has closed, so its 31 bytes are in the file by now. The
  // read starts at offset 10000 and returns 31 of the 100 asked for; substr cuts off the unused
  // rest.
  std::string after(100, '\0');
  const auto read =
      p.read(opened.value, std::span(reinterpret_cast<std::uint8_t*>(after.data()), 100));
  EXPECT_EQ(after.substr(0, read.value), "AFTER.ZIP  uploaded meanwhile\r\n");
  EXPECT_TRUE(p.close(opened.value).ok());
}

TEST(HostPlatform, AListingCutShortWhileItIsReadCountsAsChanged) {
  // Cut by a page and more (its lost pages fault) or by a byte (it reads as zeros).
  for (const std::size_t cut_to : {std::size_t{0}, std::size_t{9999}}) {
    SCOPED_TRACE(cut_to);
    TempFolder board;
    board.write("files.bbs", std::string(10000, 'x'));
    const std::string root = board.path().string();
    // This process cuts it: a lease of its own would hold the cut off.
    const SystemCalls calls = test::scripted_system_calls();
    HostPlatform p({{'C', root}}, root, calls);
    // The rename is still put off after this: the file stands on the disk as files.bbs while the
    // platform opens it as FILES.BAK. That is why the cut below is made under the old name and yet
    // reaches the view.
    ASSERT_TRUE(p.rename_file("C:\\FILES.BBS", "C:\\FILES.BAK").ok());
    const auto backup = p.open_file("C:\\FILES.BAK", OpenAccess::ReadOnly);
    ASSERT_TRUE(backup.ok());
    const auto view = p.view_rest(backup.value);
    ASSERT_EQ(view.value.size(), 10000u);
    const auto listing = p.open_file("C:\\FILES.BBS", OpenAccess::WriteOnly);
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(p.write(listing.value, view.value.first(512)).value, 512u);
    // The platform's own write to the new listing must not count as a change to the old one.
    EXPECT_FALSE(p.changed_since_opened(backup.value));
    fs::resize_file(board.path() / "files.bbs", cut_to);
    // Counting touches every byte of the view, so this is where lost pages would fault. A cut to 0
    // gives 10000 zeros, a cut to 9999 gives one, in a last page that is still partly there.
    const std::size_t zeros =
        static_cast<std::size_t>(std::count(view.value.begin(), view.value.end(), std::uint8_t{0}));
    EXPECT_EQ(zeros, 10000 - cut_to) << "the lost bytes read as zeros, without a fault";
    EXPECT_TRUE(p.changed_since_opened(backup.value));
    // The close reports the change and does not put the new listing in place: after the cut to 0
    // the file is empty, although 512 bytes were written to the new one.
    EXPECT_TRUE(p.close(listing.value).changed_meanwhile);
    EXPECT_EQ(board.read("files.bbs"), std::string(cut_to, 'x')) << "as the other program left it";
    EXPECT_TRUE(p.close(backup.value).ok());
    // Both files are closed before the rename is given back; the single name left shows that
    // neither the backup's name nor a temporary file stays behind.
    EXPECT_TRUE(p.rename_back("C:\\FILES.BAK", "C:\\FILES.BBS").ok());
    EXPECT_EQ(board.list(), std::vector<std::string>{"files.bbs"});
  }
}

TEST(HostPlatform, AttributesTellWhatANameIsAndChangeNothing) {
  TempFolder board;
  board.write("area/files.bbs", "listing");
  board.write("area/files.bak", "backup");
  board.set_read_only("area/files.bak");
  board.make_folder("area/sub");
  const std::string root = board.path().string();
  // A plain open of a pipe for reading would wait for a writer, so its attributes have to be found
  // without one.
  ASSERT_EQ(mkfifo((board.path() / "area/pipe").c_str(), 0600), 0);
  HostPlatform p({{'C', root}}, root, posix_system_calls());
  struct Row {
    std::string full_name;
    std::uint8_t attributes;
    FailureKind kind;
  };
  // Each row expects one attribute alone: a read-only file does not show the archive bit as well,
  // and something that is neither file nor folder counts as a system file. On failure the value is
  // 0, so the status has to be looked at too.
  const std::vector<Row> rows = {
      {"C:\\AREA\\FILES.BBS", kArchiveAttribute, FailureKind::None},
      {"C:\\AREA\\FILES.BAK", kReadOnlyAttribute, FailureKind::None},
      {"C:\\AREA\\SUB", kFolderAttribute, FailureKind::None},
      {"C:\\AREA\\PIPE", kSystemAttribute, FailureKind::None},
      {"C:\\AREA\\GONE.BBS", 0, FailureKind::FileNotFound},
      {"C:\\GONE\\FILES.BBS", 0, FailureKind::PathNotFound},
  };
  const auto before = board.list("area");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.full_name);
    const auto got = p.attributes(row.full_name);
    EXPECT_EQ(got.status.kind, row.kind);
    EXPECT_EQ(got.value, row.attributes);
  }
  EXPECT_EQ(board.list("area"), before);
  EXPECT_EQ(board.read("area/files.bak"), "backup");
}

}  // namespace
}  // namespace kestrune
