// A started kestrune on a board that the test goes on beside: to kill it at a moment
// of its run, to start another one at the same time, or to change the board while it
// runs, as an upload processor does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kestrune::test {

class StartedRun {
 public:
  // Standard output and error go to files of their own beside the board. `as_user`:
  // the user to run as (from root), 0 for this one; `file_size_limit`: the bytes a
  // file of the run may hold (ulimit -f), 0 for no limit; `arguments` after the name.
  explicit StartedRun(const std::filesystem::path& board, uid_t as_user = 0,
                      rlim_t file_size_limit = 0, std::vector<std::string> arguments = {}) {
    const std::string base = board.string() + ".run" + std::to_string(++count_);
    out_ = base + ".out";
    err_ = base + ".err";
    pid_ = fork();
    if (pid_ != 0) return;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      unsetenv((std::string("KESTRUNE_DRIVE_") + letter).c_str());
    setenv("KESTRUNE_DRIVE_C", board.c_str(), 1);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    if (chdir(board.c_str()) != 0) _exit(127);
    if (as_user != 0 && (setgid(as_user) != 0 || setuid(as_user) != 0)) _exit(126);
    const rlimit limit{file_size_limit, file_size_limit};
    if (file_size_limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    std::string name = "kestrune";
    std::vector<char*> argv{name.data()};
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(KESTRUNE_BINARY, argv.data());
    _exit(127);
  }
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;
  ~StartedRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
    std::filesystem::remove(err_, ignored);
  }
  void kill_now() { kill(pid_, SIGKILL); }
  pid_t pid() const { return pid_; }
  // Whether it has not ended yet.
  bool running() {
    if (waited_) return false;
    const pid_t ended = waitpid(pid_, &status_, WNOHANG);
    if (ended == pid_) waited_ = true;
    return !waited_;
  }
  // The exit status as waitpid gives it.
  int wait() {
    if (!waited_) waitpid(pid_, &status_, 0);
    waited_ = true;
    return status_;
  }
  std::string output() const { return TempFolder::read_path(out_); }
  std::string errors() const { return TempFolder::read_path(err_); }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = 0;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

}  // namespace kestrune::test
