// The binary with unusual standard streams: a closed standard output must not let
// screen text land in a listing, and a closed pipe must not end the run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace kestrune::test {
namespace {

enum class Stdout { Closed, BrokenPipe };

int run_with_stdout(const TempFolder& board, Stdout kind) {
  int pipe_fds[2] = {-1, -1};
  if (kind == Stdout::BrokenPipe) {
    if (pipe(pipe_fds) != 0) return -1;
    close(pipe_fds[0]);  // nobody reads: every write fails with EPIPE
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KESTRUNE_DRIVE_C", board.path().c_str(), 1);
    if (chdir(board.path().c_str()) != 0) _exit(127);
    if (kind == Stdout::Closed) {
      close(STDOUT_FILENO);
    } else {
      dup2(pipe_fds[1], STDOUT_FILENO);
    }
    execl(KESTRUNE_BINARY, "kestrune", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StandardStreams, ListingIsSortedWhateverStandardOutputIs) {
  for (Stdout kind : {Stdout::Closed, Stdout::BrokenPipe}) {
    SCOPED_TRACE(kind == Stdout::Closed ? "closed" : "broken pipe");
    TempFolder board;
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n");

    EXPECT_EQ(run_with_stdout(board, kind), 0);
    EXPECT_EQ(board.read("area/files.bbs"), "ARC.EXE  Archiver\r\nZIP.EXE  Archiver\r\n");
    EXPECT_EQ(board.read("area/files.bak"), "ZIP.EXE  Archiver\r\nARC.EXE  Archiver\r\n");
  }
}

}  // namespace
}  // namespace kestrune::test
