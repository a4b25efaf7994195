// The binary with unusual standard streams: a closed standard output must not let
// screen text land in a listing, and a closed pipe must not end the run, nor is it
// told: the reader that went away has read all it wanted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/fixtures/test_support.h"

namespace kestrune::test {
namespace {

enum class Stdout { Closed, BrokenPipe };

struct Ended {
  int exit_code = -1;
  std::string stderr_bytes;
};

Ended run_with_stdout(const TempFolder& board, Stdout kind,
                      const std::vector<std::string>& arguments = {}) {
  TempFolder scratch;
  const std::string err_file = (scratch.path() / "stderr").string();
  std::vector<std::string> args = arguments;
  std::string name = "kestrune";
  std::vector<char*> argv = {name.data()};
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (kind == Stdout::BrokenPipe) {
    if (pipe(pipe_fds) != 0) return {};
    close(pipe_fds[0]);  // nobody reads: every write fails with EPIPE
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KESTRUNE_DRIVE_C", board.path().c_str(), 1);
    unsetenv("JOURNAL_STREAM");
    if (chdir(board.path().c_str()) != 0) _exit(127);
    if (freopen(err_file.c_str(), "w", stderr) == nullptr) _exit(127);
    if (kind == Stdout::Closed) {
      close(STDOUT_FILENO);
    } else {
      dup2(pipe_fds[1], STDOUT_FILENO);
    }
    execv(KESTRUNE_BINARY, argv.data());
    _exit(127);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          TempFolder::read_path(err_file)};
}

TEST(StandardStreams, ListingIsSortedWhateverStandardOutputIs) {
  for (Stdout kind : {Stdout::Closed, Stdout::BrokenPipe}) {
    SCOPED_TRACE(kind == Stdout::Closed ? "closed" : "broken pipe");
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n");

    EXPECT_EQ(run_with_stdout(board, kind).exit_code, 0);
    EXPECT_EQ(board.read("area/files.bbs"), "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n");
    EXPECT_EQ(board.read("area/files.bak"), "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n");
  }
}

// A pipe whose reader went away ends no command and is not told: each exits as with
// its output read. A standard output closed at the start is /dev/null for a check or a
// run; --help and --version, which open nothing, say that they could not write.
TEST(StandardStreams, AClosedPipeIsNotToldAndAClosedOutputOnlyWhereItLosesText) {
  struct Row {
    Stdout kind;
    std::vector<std::string> arguments;
    int exit_code;
    std::string stderr_bytes;
  };
  const std::string closed = "kestrune: write error on standard output: Bad file descriptor\n";
  const std::vector<Row> rows = {
      {Stdout::BrokenPipe, {"--help"}, 0, ""},
      {Stdout::BrokenPipe, {"--version"}, 0, ""},
      {Stdout::BrokenPipe, {"--check"}, kExitCheckWork, ""},
      {Stdout::BrokenPipe, {"--exit-status"}, 0, ""},
      {Stdout::Closed, {"--help"}, kExitTrouble, closed},
      {Stdout::Closed, {"--version"}, kExitTrouble, closed},
      {Stdout::Closed, {"--check"}, kExitCheckWork, ""},
      {Stdout::Closed, {"--exit-status"}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((row.kind == Stdout::Closed ? "closed " : "broken pipe ") + row.arguments[0]);
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n");
    const Ended ended = run_with_stdout(board, row.kind, row.arguments);
    EXPECT_EQ(ended.exit_code, row.exit_code);
    EXPECT_EQ(ended.stderr_bytes, row.stderr_bytes);
  }
}

}  // namespace
}  // namespace kestrune::test
