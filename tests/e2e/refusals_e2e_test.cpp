// The built program where the host refuses a run, each refusal named as what it is:
// a folder the running user may not write to, a read-only backup, a read-only mount,
// a lock another process holds, no free inode when the new listing is made, a broken
// symbolic link as the listing, a file-size limit. Run as an unprivileged user where
// the test runs as root, as a board's nightly unit does. And a read-only listing over
// three nightly runs, with and without the operator's chmod in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

using test::printable;
using test::TempFolder;
namespace fs = std::filesystem;

using test::kNobody;
const std::string kListing = " Utilities\r\nZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n";
const std::string kSorted = " Utilities\r\nARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n";

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A file system of its own over a folder of the board (tmpfs, with options); false
// where this machine does not let the test mount one.
bool mount_small(const fs::path& at, const std::string& options) {
  fs::create_directories(at);
  return mount("kestrune-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// A process apart that holds a write lock (fcntl) on a file until it is let go.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
      const char held = 'x';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char held = 0;
    locked_ = read(ready[0], &held, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

struct Refusal {
  const char* what;
  // Makes the board (drive C at `board`, the area at `area`) meet the refusal; false
  // where this machine cannot make it.
  std::function<bool(const fs::path& board, fs::path& area)> prepare;
  const char* report;  // the report line's message and address
  const char* phrase;  // what the diagnostic line must say; @ stands for the area's folder
  rlim_t file_size_limit = 0;
};

std::string with_folder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;)
    text.replace(at, 1, folder);
  return text;
}

TEST(Refusals, EachIsNamedAsWhatItIsAndTheAreaKeepsItsListing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  std::string large;
  for (int i = 0; i < 8000; ++i)
    large += "F" + std::to_string(9999999 - i * 7919 % 10000000) + ".ZIP  upload " +
             std::to_string(i) + "\r\n";
  const std::vector<Refusal> rows = {
      {"a folder the running user may not write to",
       [](const fs::path& board, fs::path& area) {
         test::give_to(board, kNobody);
         test::give_to(area, 0);
         return chmod(area.c_str(), 0755) == 0 && chmod((area / "files.bbs").c_str(), 0644) == 0;
       },
       "Permission denied in line 0 of module KESTRUNE at address 1F6B:00C0",
       "the user nobody running kestrune may not write to @ (owner root, mode 0755, "
       "drwxr-xr-x)"},
      {"a folder its user may read and write but not search (no x)",
       [](const fs::path& board, fs::path& area) {
         test::give_to(board, kNobody);
         return chmod(area.c_str(), 0666) == 0;
       },
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:00D0",
       "the user nobody running kestrune may not search @ (owner nobody, mode 0666, "
       "drw-rw-rw-): the run reaches no name in a folder it may not search"},
      {"a read-only backup",
       [](const fs::path& board, fs::path& area) {
         TempFolder::write_path(area / "files.bak", "OLD.ZIP  old\r\n");
         test::give_to(board, kNobody);
         return chmod((area / "files.bak").c_str(), 0444) == 0;
       },
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:00B0",
       "a run never deletes a read-only backup: make it writable: chmod u+w @/files.bak, or "
       "move files.bak away"},
      {"a file system mounted read-only",
       [](const fs::path& board, fs::path& area) {
         area = board / "ro" / "area";
         if (!mount_small(board / "ro", "size=1m")) return false;
         TempFolder::write_path(area / "files.bbs", kListing);
         TempFolder::write_path(board / "opus/kestrune.ctl", "c:\\ro\\area\\\r\n");
         test::give_to(board, kNobody);
         return mount(nullptr, (board / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                0;
       },
       "Permission denied in line 0 of module KESTRUNE at address 1F6B:00C0",
       "the file system that holds it is mounted read-only"},
      {"a lock another process holds on the listing",
       [](const fs::path& board, fs::path&) {
         test::give_to(board, kNobody);
         return true;  // the lock is taken below, just before the run
       },
       "Permission denied in line 0 of module KESTRUNE at address 1F6B:00D0",
       "another process holds a lock on the file (fcntl)"},
      {"no free inode when the new listing is made",
       [](const fs::path& board, fs::path& area) {
         // The folder, the area and the listing: no inode is left for a new file.
         area = board / "small" / "area";
         if (!mount_small(board / "small", "size=1m,nr_inodes=3")) return false;
         TempFolder::write_path(area / "files.bbs", kListing);
         TempFolder::write_path(board / "opus/kestrune.ctl", "c:\\small\\area\\\r\n");
         test::give_to(board, kNobody);
         return true;
       },
       "Disk full in line 0 of module KESTRUNE at address 1F6B:00E0",
       "the disk is full (no free space or no free inode"},
      {"a broken symbolic link as the listing, beside its backup",
       [](const fs::path& board, fs::path& area) {
         fs::rename(area / "files.bbs", area / "files.bak");
         fs::create_symlink("/nowhere/files.bbs", area / "files.bbs");
         test::give_to(board, kNobody);
         return true;
       },
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:00B0",
       "c:\\area\\files.bbs is a symbolic link to /nowhere/files.bbs, which does not exist"},
      {"a file-size limit (ulimit -f)",
       [&large](const fs::path& board, fs::path& area) {
         TempFolder::write_path(area / "files.bbs", large);
         test::give_to(board, kNobody);
         return true;
       },
       "Disk full in line 0 of module KESTRUNE at address 1F6B:0170",
       "the file reached the file-size limit of this process (ulimit -f", 64 * 1024},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    fs::path area = board.path() / "area";
    if (!row.prepare(board.path(), area)) {
      std::printf("%s: skipped (this machine does not let the test make it)\n", row.what);
      umount2((board.path() / "ro").c_str(), MNT_DETACH);
      continue;
    }
    const bool broken_link = fs::is_symlink(area / "files.bbs");
    const std::string listing = broken_link ? "" : TempFolder::read_path(area / "files.bbs");
    std::string report;
    std::string errors;
    {
      std::optional<LockHolder> lock;
      if (std::string(row.phrase).find("holds a lock") != std::string::npos) {
        lock.emplace(area / "files.bbs");
        ASSERT_TRUE(lock->locked());
      }
      test::StartedRun run(board.path(), kNobody, row.file_size_limit);
      const int status = run.wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      report = run.output();
      errors = run.errors();
    }
    EXPECT_NE(report.find(std::string("\r\n") + row.report + "\r\n"), std::string::npos)
        << printable(report);
    const std::string phrase = with_folder(row.phrase, area.string());
    EXPECT_NE(errors.find(phrase), std::string::npos)
        << "wanted: " << phrase << "\nstandard error: " << errors;
    EXPECT_EQ(errors.find("another program holds the file locked, or the disk is"),
              std::string::npos)
        << errors;
    if (broken_link) {
      EXPECT_EQ(fs::read_symlink(area / "files.bbs"), "/nowhere/files.bbs");
      EXPECT_EQ(TempFolder::read_path(area / "files.bak"), kListing) << "the only copy stays";
    } else {
      EXPECT_EQ(TempFolder::read_path(area / "files.bbs"), listing) << "the area keeps it";
    }
    umount2((board.path() / "ro").c_str(), MNT_DETACH);
    umount2((board.path() / "small").c_str(), MNT_DETACH);
  }
}

// A read-only listing (chmod a-w files.bbs) over three nightly runs: the new listing is
// never read-only, and the run that makes the read-only backup says what the next one
// will meet and what to do.
TEST(Refusals, AReadOnlyListingDoesNotFailEveryOtherNight) {
  const std::string warning =
      "kestrune: warning: c:\\area\\files.bak is read-only (the listing it was had its "
      "owner-write bit clear), so the next run will refuse to delete it and end there; make "
      "it writable now: chmod u+w ";
  const std::string report =
      "\r\nPath/File access error in line 0 of module KESTRUNE at address 1F6B:00B0\r\n";
  for (const bool operator_chmods : {true, false}) {
    SCOPED_TRACE(operator_chmods ? "the operator does as the warning says"
                                 : "the operator does nothing");
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    const fs::path bbs = board.path() / "area/files.bbs";
    const fs::path bak = board.path() / "area/files.bak";
    ASSERT_EQ(chmod(bbs.c_str(), 0444), 0);
    for (int night = 1; night <= 3; ++night) {
      SCOPED_TRACE("night " + std::to_string(night));
      test::StartedRun run(board.path());
      const int status = run.wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(board.read("area/files.bbs"), kSorted);
      EXPECT_EQ(mode_of(bbs), 0644u) << "the new listing keeps the bits but the read-only one";
      const bool refused = !operator_chmods && night > 1;
      EXPECT_EQ(run.output().find(report) != std::string::npos, refused) << printable(run.output());
      if (night == 1) {
        EXPECT_NE(run.errors().find(warning + bak.string() + "\n"), std::string::npos)
            << run.errors();
        EXPECT_EQ(mode_of(bak), 0444u) << "the operator's protection of the backup stays";
      } else if (refused) {
        EXPECT_NE(run.errors().find("make it writable: chmod u+w " + bak.string() +
                                    ", or move files.bak away"),
                  std::string::npos)
            << run.errors();
      } else {
        EXPECT_EQ(run.errors(), "") << "nothing read-only is left";
      }
      if (night == 1 && operator_chmods) {
        ASSERT_EQ(chmod(bak.c_str(), 0644), 0);
      }
    }
  }
}

// A file that no one may rename, replace or delete (chattr +i, +a), root neither: the
// run says so, and the area keeps its listing.
TEST(Refusals, AnImmutableOrAppendOnlyFileIsNamedAsSuch) {
  struct Row {
    const char* what;
    const char* file;
    const char* flag;
    std::string report;
  };
  const std::vector<Row> rows = {
      {"an immutable listing", "files.bbs", "+i",
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:0180"},
      {"an append-only listing", "files.bbs", "+a",
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:0180"},
      {"an immutable backup", "files.bak", "+i",
       "Path/File access error in line 0 of module KESTRUNE at address 1F6B:00B0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    board.write("area/files.bak", "OLD.ZIP  old\r\n");
    const fs::path file = board.path() / "area" / row.file;
    const std::string chattr = "chattr " + std::string(row.flag) + " '" + file.string() + "'";
    if (std::system((chattr + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "chattr " << row.flag << " is not given here (needs root and a file system "
                   << "with the flags)";
    }
    const auto run = test::run_binary(board.path());
    std::system(("chattr -i -a '" + file.string() + "'").c_str());
    EXPECT_NE(run.stdout_bytes.find(row.report), std::string::npos) << printable(run.stdout_bytes);
    EXPECT_NE(run.stderr_bytes.find("the file is immutable or append-only (chattr +i or +a"),
              std::string::npos)
        << run.stderr_bytes;
    EXPECT_EQ(board.read("area/files.bbs"), kListing) << "the area keeps its listing";
  }
}

}  // namespace
}  // namespace kestrune
