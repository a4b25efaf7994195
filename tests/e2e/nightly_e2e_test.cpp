// A Linux board's nightly job on the built program: the units' own command line over
// nights of lines that Linux tools write, a board whose failing areas stop no other
// with -k, a diff that patch -p1 applies to the whole of drive C, and areas named as
// operands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/operator_support.h"
#include "support/fixtures/started_run.h"
#include "support/fixtures/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using test::kNobody;
using test::printable;
using test::TempFolder;

// The arguments of the service's ExecStart=, the board's folder put in for %f.
std::string unit_arguments(const fs::path& board) {
  std::ifstream unit(KESTRUNE_SOURCE_DIR "/examples/systemd/kestrune@.service");
  const std::string start = "ExecStart=/usr/bin/kestrune ";
  for (std::string line; std::getline(unit, line);) {
    if (!line.starts_with(start)) continue;
    std::string arguments = line.substr(start.size());
    const std::size_t f = arguments.find("%f");
    if (f != std::string::npos) arguments.replace(f, 2, test::quoted(board.string()));
    return arguments;
  }
  return {};
}

// The lines of a listing written by a run: each ends in CR LF, none holds a lone LF.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a last line without CR LF: " << printable(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string key_of(const std::string& line) {
  return line.substr(0, line.find_first_of(" \t"));
}

void append(const TempFolder& board, const std::string& file, const std::string& bytes) {
  std::ofstream(board.path() / file, std::ios::binary | std::ios::app) << bytes;
}

TEST(NightlyE2e, ABoardFedByLinuxToolsStaysSortedOverTenNightsOfTheUnitsOwnRun) {
  TempFolder board;
  const std::string arguments = unit_arguments(board.path());
  ASSERT_NE(arguments.find("--lf-ends-lines"), std::string::npos) << arguments;
  ASSERT_NE(arguments.find("--keep-going"), std::string::npos) << arguments;
  board.write("opus/kestrune.ctl", "c:\\files\\\r\n");
  board.write("files/files.bbs", "BBB.ZIP  1  b\r\nDDD.ZIP  1  d\r\n");
  std::vector<std::string> entries = {"BBB.ZIP  1  b", "DDD.ZIP  1  d"};
  for (int night = 1; night <= 10; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    const std::string n = std::to_string(night);
    // Two lines added by echo >>, each ending in LF alone.
    for (const std::string& name : {"E" + n + ".ZIP", "A" + n + ".ZIP"}) {
      const std::string line = name + "  1  echoed on night " + n;
      const std::string command = "echo " + test::quoted(line) + " >> " +
                                  test::quoted((board.path() / "files/files.bbs").string());
      ASSERT_EQ(std::system(command.c_str()), 0);
      entries.push_back(line);
    }
    // A save by an editor that writes LF line ends throughout.
    std::string text = board.read("files/files.bbs");
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
      text.replace(at, 2, "\n");
    board.write("files/files.bbs", text);
    // An upload processor's line, with CR LF.
    const std::string upload = "U" + n + ".ZIP  2  uploaded on night " + n;
    append(board, "files/files.bbs", upload + "\r\n");
    entries.push_back(upload);

    const auto ran = test::run_in_shell(board.path(), "", arguments);
    EXPECT_EQ(ran.exit_code, 0) << ran.stderr_bytes;
    EXPECT_EQ(ran.stderr_bytes, "");
    const std::string listing = board.read("files/files.bbs");
    std::vector<std::string> wanted = entries;
    std::sort(wanted.begin(), wanted.end(),
              [](const std::string& a, const std::string& b) { return key_of(a) < key_of(b); });
    EXPECT_EQ(crlf_lines(listing), wanted) << printable(listing);
    std::size_t size = 0;
    for (const std::string& line : entries)
      size += line.size() + 2;
    EXPECT_EQ(listing.size(), size) << "the listing is what its lines make, no more";

    // The next morning, nothing added: a check as the run reads finds nothing to do.
    const auto morning = test::run_in_shell(board.path(), "", "--check " + arguments);
    EXPECT_EQ(morning.exit_code, 0) << morning.stdout_bytes << morning.stderr_bytes;
  }
}

// The ten areas c:\a0\ to c:\a9\: sorted ones and four that fail in different ways.
struct TenAreas {
  std::map<std::string, std::string> before;  // every file of a failing area, by path
};

TenAreas make_ten_areas(const TempFolder& board) {
  std::string control;
  for (int i = 0; i < 10; ++i)
    control += "c:\\a" + std::to_string(i) + "\\\r\n";
  board.write("opus/kestrune.ctl", control);
  for (int i : {0, 2, 3, 5, 7, 9})
    board.write("a" + std::to_string(i) + "/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  // a1: a missing folder. a4: a folder the run's user may not write to.
  board.write("a4/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  // a6: a read-only backup. a8: a link that leads nowhere.
  board.write("a6/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  board.write("a6/files.bak", "OLD.ZIP  o\r\n");
  board.set_read_only("a6/files.bak");
  board.make_folder("a8");
  fs::create_symlink("nowhere.bbs", board.path() / "a8/files.bbs");
  test::give_to(board.path(), kNobody);
  test::give_to(board.path() / "a4", 0);
  chmod((board.path() / "a4").c_str(), 0755);
  TenAreas areas;
  for (const char* folder : {"a4", "a6", "a8"}) {
    for (const auto& e : fs::directory_iterator(board.path() / folder)) {
      areas.before[e.path().string()] = fs::is_symlink(e.path())
                                            ? "-> " + fs::read_symlink(e.path()).string()
                                            : TempFolder::read_path(e.path());
    }
  }
  return areas;
}

TEST(NightlyE2e, TenAreasFourFailingKeepGoingSortsTheOtherSixAndTheCheckAgrees) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  TempFolder board;
  const TenAreas areas = make_ten_areas(board);

  // The check as the run's user, with -k: each of the ten with what a run would do.
  std::string check_lines;
  {
    test::StartedRun check(board.path(), kNobody, 0, {"--check", "-k"});
    const int status = check.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    check_lines = check.output();
  }
  const std::vector<std::string> failing = {"c:\\a1\\", "c:\\a4\\", "c:\\a6\\", "c:\\a8\\"};
  std::istringstream lines(check_lines);
  std::string line;
  for (int i = 0; i < 10; ++i) {
    const std::string prefix = "c:\\a" + std::to_string(i) + "\\";
    ASSERT_TRUE(std::getline(lines, line)) << check_lines;
    EXPECT_TRUE(line.starts_with(prefix + ": ")) << line;
    const bool fails = std::find(failing.begin(), failing.end(), prefix) != failing.end();
    if (fails) {
      EXPECT_TRUE(line.ends_with("; a run with -k leaves it as it is and goes on")) << line;
    } else {
      EXPECT_EQ(line, prefix + ": would reorder 2 entries (2 entries in all)");
    }
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line,
            "c:\\opus\\kestrune.ctl: 10 areas: 0 sorted already, 6 to reorder, 4 would fail, 0 not "
            "reached; 12 entries in all");

  test::StartedRun run(board.path(), kNobody, 0, {"-k", "--exit-status"});
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (int i : {0, 2, 3, 5, 7, 9})
    EXPECT_EQ(board.read("a" + std::to_string(i) + "/files.bbs"), "ARC.EXE  a\r\nZIP.EXE  z\r\n");
  // Four report lines, in the areas' order, each with the address the check named.
  const std::string out = run.output();
  std::vector<std::string> reports;
  for (std::size_t at = 0; (at = out.find(" at address ", at)) != std::string::npos; ++at)
    reports.push_back(out.substr(at + 12, 9));
  EXPECT_EQ(reports, (std::vector<std::string>{"1F6B:00C0", "1F6B:00C0", "1F6B:00B0", "1F6B:00B0"}))
      << printable(out);
  for (const auto& [path, bytes] : areas.before) {
    const std::string now = fs::is_symlink(path) ? "-> " + fs::read_symlink(path).string()
                                                 : TempFolder::read_path(path);
    EXPECT_EQ(now, bytes) << path << " is not as it was";
  }
  EXPECT_FALSE(fs::exists(board.path() / "a4/files.bak"));
  EXPECT_NE(run.errors().find("kestrune: error: 4 areas failed (c:\\a1\\, c:\\a4\\, c:\\a6\\, "
                              "c:\\a8\\), each left as it was; the run went on with the others"),
            std::string::npos)
      << run.errors();
}

// Every file of a folder, by its path below it.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file())
      files[e.path().lexically_relative(root).string()] = TempFolder::read_path(e.path());
  }
  return files;
}

void make_several_areas(const TempFolder& board) {
  board.write("opus/kestrune.ctl",
              "c:\\bbs\\utils\\\r\nc:\\bbs\\comms\\\r\nc:\\bbs\\games\\\r\nc:\\new\\\r\n"
              "c:\\bbs\\tidy\\\r\n");
  board.write("bbs/utils/files.bbs", "ZIP.EXE  z\r\n             more\r\nARC.EXE  a\r\n");
  board.write("bbs/comms/FILES.BBS", "TERM.ZIP  t\r\n header\r\nBBS.ZIP  b\r\n");
  board.write("bbs/games/files.bbs", "DOOM.ZIP  d\rCHESS.ZIP  c\r");
  board.write("new/files.bak", "Y.ZIP  y\r\nX.ZIP  x\r\n");
  board.write("bbs/tidy/files.bbs", "A.ZIP  a\r\nB.ZIP  b\r\n");
}

TEST(NightlyE2e, TheDiffAppliedByPatchInDriveCsFolderGivesTheBytesOfTheRun) {
  TempFolder board;
  make_several_areas(board);
  TempFolder copy;
  ASSERT_EQ(std::system(("cp -a " + test::quoted(board.path().string() + "/.") + " " +
                         test::quoted(copy.path().string()))
                            .c_str()),
            0);
  const auto diff = test::run_on_board(board, "--diff --quiet");
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_NE(diff.stdout_bytes.find("kestrune area c:\\bbs\\comms\\ (c:\\bbs\\comms\\files.bbs)\n"
                                   "--- a/bbs/comms/FILES.BBS\n+++ b/bbs/comms/FILES.BBS\n"),
            std::string::npos)
      << diff.stdout_bytes;
  copy.write("tonight.diff", diff.stdout_bytes);
  const std::string patch = "cd " + test::quoted(copy.path().string()) +
                            " && patch -p1 --binary --quiet --batch < tonight.diff";
  ASSERT_EQ(std::system(patch.c_str()), 0);
  fs::remove(copy.path() / "tonight.diff");
  EXPECT_EQ(test::run_on_board(board, "").exit_code, 0);
  // Every listing as the run wrote it, byte for byte; the backups are the run's own.
  std::map<std::string, std::string> patched = files_below(copy.path());
  std::map<std::string, std::string> sorted = files_below(board.path());
  for (auto* files : {&patched, &sorted})
    std::erase_if(*files, [](const auto& f) {
      return f.first.ends_with(".bak") || f.first.ends_with(".BAK");
    });
  EXPECT_EQ(patched, sorted);
}

TEST(NightlyE2e, AreasNamedAsOperandsAreTheOnlyOnesHandled) {
  struct Row {
    const char* what;
    std::vector<std::string> operands;  // "@" stands for the board's host folder
    std::vector<std::string> handled;   // the areas' folders, in the control file's order
  };
  const std::vector<Row> rows = {
      {"a prefix as the control file holds it", {"c:\\bbs\\games\\"}, {"bbs/games"}},
      {"letters in the other case", {"C:\\BBS\\UTILS\\"}, {"bbs/utils"}},
      {"the host folder", {"@/bbs/comms"}, {"bbs/comms"}},
      {"a host folder below the working directory", {"new/"}, {"new"}},
      {"two, named out of order", {"c:\\new\\", "c:\\bbs\\utils\\"}, {"bbs/utils", "new"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder board;
    make_several_areas(board);
    std::string operands;
    for (std::string operand : row.operands) {
      if (operand.starts_with('@')) operand.replace(0, 1, board.path().string());
      operands += " " + test::quoted(operand);
    }
    const auto check = test::run_on_board(board, "--check --quiet" + operands);
    EXPECT_EQ(std::count(check.stdout_bytes.begin(), check.stdout_bytes.end(), '\n'),
              static_cast<long>(row.handled.size()))
        << check.stdout_bytes;
    const auto before = files_below(board.path());
    const auto run = test::run_on_board(board, "-k --exit-status" + operands);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
    std::string progress;
    for (const std::string& folder : row.handled) {
      std::string dos = "c:\\" + folder + "\\files.bbs";
      std::replace(dos.begin(), dos.end(), '/', '\\');
      progress += "Sorting " + dos + std::string(10, ' ') + "\r\n";
    }
    EXPECT_NE(run.stdout_bytes.find("BBS  2:505/113\r\n" + progress + "completed"),
              std::string::npos)
        << "the areas named, in the control file's order, and no other: "
        << printable(run.stdout_bytes);
    for (const auto& [file, bytes] : files_below(board.path())) {
      const bool handled =
          std::any_of(row.handled.begin(), row.handled.end(),
                      [&](const std::string& f) { return file.starts_with(f + "/"); });
      if (!handled && before.count(file) != 0) {
        EXPECT_EQ(bytes, before.at(file)) << file;
      }
    }
  }

  // An operand that names no area: a usage error, and nothing of the board touched.
  TempFolder board;
  make_several_areas(board);
  const auto before = test::files_and_inodes(board);
  for (const char* arguments : {"'c:\\bbs\\gone\\'", "--check 'c:\\bbs\\utils\\' 'c:\\nowhere\\'",
                                "--diff 'c:\\bbs'", "--audit -k /"}) {
    SCOPED_TRACE(arguments);
    const auto refused = test::run_on_board(board, arguments);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.stdout_bytes, "");
    EXPECT_NE(refused.stderr_bytes.find("names no area of c:\\opus\\kestrune.ctl"),
              std::string::npos)
        << refused.stderr_bytes;
    EXPECT_TRUE(refused.stderr_bytes.ends_with("Try 'kestrune --help' for more information.\n"));
  }
  EXPECT_EQ(test::files_and_inodes(board), before) << "a refused command line touched the board";
}

}  // namespace
}  // namespace kestrune
