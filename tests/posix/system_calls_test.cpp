// The real table's calls on a name spelled through a descriptor (/proc/self/fd/N/NAME,
// as the host spells every name in the folder it holds), which it makes relative to
// the descriptor: each acts on the folder held, wherever it was moved, and a path
// that names the descriptor itself keeps what the proc file system gives for it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "posix/system_calls.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

// A descriptor closed at the end of the test.
struct Descriptor {
  explicit Descriptor(int number) : fd(number) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

std::vector<std::string> names_in(const SystemCalls& calls, const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = calls.opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = calls.readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  calls.closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The folder "held" is opened, then moved to "away", and a folder of the same names
// takes its place: every call through the descriptor acts on "away".
TEST(SystemCalls, NamesThroughAHeldFolderReachTheFolderHeldWhereverItWasMoved) {
  const SystemCalls& calls = posix_system_calls();
  struct Row {
    const char* what;
    std::function<int(const std::string& through)> call;  // 0 where made
    std::vector<std::string> away;                        // the names after it
    std::string bbs;                                      // away/files.bbs's bytes after it
  };
  const std::vector<Row> rows = {
      {"open and read",
       [&](const std::string& t) {
         const Descriptor file(calls.open((t + "/files.bbs").c_str(), O_RDONLY, 0));
         char bytes[4] = {};
         return file.fd >= 0 && calls.read(file.fd, bytes, 3) == 3 && std::string(bytes) == "NEW"
                    ? 0
                    : -1;
       },
       {"files.bak", "files.bbs"},
       "NEW"},
      {"create",
       [&](const std::string& t) {
         const Descriptor file(
             calls.open((t + "/made").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644));
         return file.fd >= 0 ? 0 : -1;
       },
       {"files.bak", "files.bbs", "made"},
       "NEW"},
      {"stat, lstat and statx",
       [&](const std::string& t) {
         struct stat st {
         }, lst{}, now{};
         if (calls.stat((t + "/files.bbs").c_str(), &st) != 0) return -1;
         if (calls.link_stat((t + "/files.bbs").c_str(), &lst) != 0) return -1;
         if (calls.stat_now((t + "/files.bbs").c_str(), 0, &now) != 0) return -1;
         return st.st_size == 3 && lst.st_ino == st.st_ino && now.st_ino == st.st_ino ? 0 : -1;
       },
       {"files.bak", "files.bbs"},
       "NEW"},
      {"may write",
       [&](const std::string& t) { return calls.may_write((t + "/files.bbs").c_str()); },
       {"files.bak", "files.bbs"},
       "NEW"},
      {"rename without replacing",
       [&](const std::string& t) {
         return calls.rename_noreplace((t + "/files.bbs").c_str(), (t + "/moved").c_str());
       },
       {"files.bak", "moved"},
       ""},
      {"exchange",
       [&](const std::string& t) {
         return calls.rename_exchange((t + "/files.bbs").c_str(), (t + "/files.bak").c_str());
       },
       {"files.bak", "files.bbs"},
       "OLD"},
      {"rename over",
       [&](const std::string& t) {
         return calls.rename_replace((t + "/files.bak").c_str(), (t + "/files.bbs").c_str());
       },
       {"files.bbs"},
       "OLD"},
      {"link and unlink",
       [&](const std::string& t) {
         if (calls.link((t + "/files.bbs").c_str(), (t + "/second").c_str()) != 0) return -1;
         return calls.unlink((t + "/files.bak").c_str());
       },
       {"files.bbs", "second"},
       "NEW"},
      {"an open file linked in",
       [&](const std::string& t) {
         const Descriptor unnamed(calls.open(t.c_str(), O_TMPFILE | O_WRONLY, 0644));
         if (unnamed.fd < 0) return -1;
         return calls.link_open_file(unnamed.fd, (t + "/linked").c_str());
       },
       {"files.bak", "files.bbs", "linked"},
       "NEW"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const TempFolder board;
    board.write("held/files.bbs", "NEW");
    board.write("held/files.bak", "OLD");
    const Descriptor held(::open((board.path() / "held").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(held.fd, 0);
    std::filesystem::rename(board.path() / "held", board.path() / "away");
    board.write("held/files.bbs", "DECOY");
    board.write("held/files.bak", "DECOY");
    const std::string through = descriptor_path(held.fd);
    errno = 0;
    EXPECT_EQ(row.call(through), 0) << std::strerror(errno);
    EXPECT_EQ(board.list("away"), row.away);
    EXPECT_EQ(names_in(calls, through), row.away);
    if (!row.bbs.empty()) {
      EXPECT_EQ(board.read("away/files.bbs"), row.bbs);
    }
    EXPECT_EQ(board.list("held"), (std::vector<std::string>{"files.bak", "files.bbs"}));
    EXPECT_EQ(board.read("held/files.bbs"), "DECOY");
  }
}

// /proc/self/fd/N itself is a link to what N has open: the calls that follow it reach
// the folder or file, the ones that do not see the link, as through the proc file
// system; a number spelled with a leading zero names nothing there.
TEST(SystemCalls, ADescriptorNamedItselfIsWhatTheProcFileSystemMakesOfIt) {
  const SystemCalls& calls = posix_system_calls();
  const TempFolder board;
  board.write("area/files.bbs", "LISTING");
  const Descriptor folder(::open((board.path() / "area").c_str(), O_RDONLY | O_DIRECTORY));
  const Descriptor file(::open((board.path() / "area/files.bbs").c_str(), O_RDONLY));
  ASSERT_GE(folder.fd, 0);
  ASSERT_GE(file.fd, 0);
  const std::string folder_path = descriptor_path(folder.fd);
  const std::string file_path = descriptor_path(file.fd);

  struct stat st {};
  ASSERT_EQ(calls.stat(folder_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(calls.stat_now(folder_path.c_str(), 1, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(calls.stat_now(folder_path.c_str(), 0, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(calls.link_stat(file_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(calls.stat(file_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 7);
  // A slash after it asks for a folder.
  ASSERT_EQ(calls.stat((folder_path + "/").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  errno = 0;
  EXPECT_EQ(calls.stat((file_path + "/").c_str(), &st), -1);
  EXPECT_EQ(errno, ENOTDIR);

  // A file is opened again through its link; a folder as a folder, or to hold a new file.
  {
    const Descriptor again(calls.open(file_path.c_str(), O_RDONLY, 0));
    char bytes[8] = {};
    ASSERT_GE(again.fd, 0);
    EXPECT_EQ(calls.read(again.fd, bytes, 7), 7);
    EXPECT_STREQ(bytes, "LISTING");
  }
  EXPECT_EQ(names_in(calls, folder_path), (std::vector<std::string>{"files.bbs"}));
  {
    const Descriptor unnamed(calls.open(folder_path.c_str(), O_TMPFILE | O_WRONLY, 0644));
    EXPECT_GE(unnamed.fd, 0);
  }
  errno = 0;
  EXPECT_EQ(calls.open(file_path.c_str(), O_RDONLY | O_DIRECTORY, 0), -1);
  EXPECT_EQ(errno, ENOTDIR);
  errno = 0;
  EXPECT_EQ(calls.open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0), -1);
  EXPECT_EQ(errno, ENOTDIR);  // the link itself, which is no folder

  // The folder's own answers, as by its path.
  EXPECT_EQ(calls.may_write(folder_path.c_str()), 0);
  FolderInheritance by_descriptor, by_path;
  ASSERT_EQ(calls.inheritance_of(folder_path.c_str(), &by_descriptor), 0);
  ASSERT_EQ(calls.inheritance_of((board.path() / "area").c_str(), &by_path), 0);
  EXPECT_EQ(by_descriptor, by_path);
  EXPECT_NE(by_descriptor.mount, 0u);

  // A number no descriptor has names nothing, as through the proc file system.
  const std::string not_open = "/proc/self/fd/999999";
  const std::vector<std::pair<const char*, std::function<int()>>> through_nothing = {
      {"stat", [&] { return calls.stat((not_open + "/files.bbs").c_str(), &st); }},
      {"stat_now", [&] { return calls.stat_now((not_open + "/files.bbs").c_str(), 0, &st); }},
      {"open", [&] { return calls.open((not_open + "/files.bbs").c_str(), O_RDONLY, 0); }},
      {"open folder", [&] { return calls.open(not_open.c_str(), O_RDONLY | O_DIRECTORY, 0); }},
      {"unlink", [&] { return calls.unlink((not_open + "/files.bbs").c_str()); }},
      {"rename",
       [&] {
         return calls.rename_noreplace((folder_path + "/files.bbs").c_str(),
                                       (not_open + "/files.bak").c_str());
       }},
  };
  for (const auto& [what, call] : through_nothing) {
    SCOPED_TRACE(what);
    errno = 0;
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errno, ENOENT);
  }

  const std::string leading_zero = "/proc/self/fd/0" + std::to_string(folder.fd) + "/files.bbs";
  errno = 0;
  EXPECT_EQ(calls.stat(leading_zero.c_str(), &st), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A container whose filter answers EPERM for a call it does not know (faccessat2, which
// the folder's own descriptor is asked with) is asked again by the path.
TEST(SystemCalls, AFolderIsAskedByItsPathWhereTheKernelRefusesTheDescriptorsCall) {
#if defined(__NR_faccessat2) && defined(__x86_64__)
  const TempFolder board;
  board.make_folder("area");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_faccessat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(2);
    }
    const int folder = ::open((board.path() / "area").c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || syscall(__NR_faccessat2, folder, "", W_OK, AT_EMPTY_PATH) == 0) _exit(2);
    _exit(posix_system_calls().may_write(descriptor_path(folder).c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no system-call filter to be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
#else
  GTEST_SKIP() << "written for x86-64 Linux";
#endif
}

}  // namespace
}  // namespace kestrune
