// For the end-to-end tests of the operator's view: the built program run by a shell
// line (so that a test can unset variables, pick the working directory and hand it
// a journal), and a board's files with their bytes and inodes.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "support/fixtures/started_run.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune::test {

struct ShellRun {
  int exit_code = -1;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

inline std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `$K ARGS` (K is the program under test: the built one, or KESTRUNE_TEST_BINARY) by /bin/sh
// in `directory`, with standard input from /dev/null and no KESTRUNE_DRIVE_<L> set but what `setup`
// sets; `setup` is shell text run first ("KESTRUNE_DRIVE_C=/x;" or "export JOURNAL_STREAM=...;").
// $ERR names the file that receives standard error. Standard output goes to a file
// that `stdout_bytes` then holds, or to `standard_output` when one is named
// ("/dev/full"; `stdout_bytes` is then empty).
inline ShellRun run_in_shell(const std::filesystem::path& directory, const std::string& setup,
                             const std::string& arguments,
                             const std::string& standard_output = "") {
  TempFolder scratch;
  const std::string captured = (scratch.path() / "stdout").string();
  TempFolder::write_path(captured, "");
  const std::string out = standard_output.empty() ? captured : standard_output;
  const std::string err = (scratch.path() / "stderr").string();
  TempFolder::write_path(err, "");
  std::string unset;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    unset += std::string(" KESTRUNE_DRIVE_") + letter;
  const std::string script = "unset JOURNAL_STREAM" + unset + "; K=" + quoted(binary_under_test()) +
                             "; ERR=" + quoted(err) + "; cd " + quoted(directory.string()) +
                             " && " + setup + " exec \"$K\" " + arguments + " </dev/null >" +
                             quoted(out) + " 2>>\"$ERR\"";
  const int status = std::system(("/bin/sh -c " + quoted(script)).c_str());
  ShellRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.stdout_bytes = TempFolder::read_path(captured);
  run.stderr_bytes = TempFolder::read_path(err);
  return run;
}

// The built program run with the arguments in the board's folder, drive C on it.
inline ShellRun run_on_board(const TempFolder& board, const std::string& arguments) {
  return run_in_shell(board.path(), "export KESTRUNE_DRIVE_C=" + quoted(board.path()) + ";",
                      arguments);
}

// Every entry of the board: a file's bytes and inode, a folder's inode.
inline std::map<std::string, std::pair<std::string, ino_t>> files_and_inodes(
    const TempFolder& board) {
  std::map<std::string, std::pair<std::string, ino_t>> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    const std::string relative = entry.path().lexically_relative(board.path()).string();
    entries[relative] = {entry.is_regular_file() ? board.read(relative) : "", st.st_ino};
  }
  return entries;
}

}  // namespace kestrune::test
