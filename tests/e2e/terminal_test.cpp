// The built program on a real terminal: an 80 x 25 tmux pane on a private tmux
// server, read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "listing/step_addresses.h"
#include "support/fixtures/test_support.h"
#include "support/oracles/banner_lines.h"

namespace kestrune {
namespace {

using test::kAuthorLine;
using test::kBoardLine;
using test::kSysopLine;
using test::kTitleLine;
using test::TempFolder;
using Clock = std::chrono::steady_clock;

// Starts the built program in a tmux pane and reads the pane back as rows of text, to check what a
// user sees on a terminal: the place of each line, the cursor, the wait for a key. Each test
// builds a shell command from quoted paths, opens a TmuxPane with it and polls with wait_until,
// because program, shell and tmux run on their own time. Exit codes and diagnostics mostly go to
// files in the scratch folder beside the board, where they cannot disturb the rows under test.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
      // quote and opens the string again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Runs a shell command and gives its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started looks like one without output; callers get an empty string.
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    out.append(buf, n);
  pclose(pipe);
  return out;
}

bool tmux_installed() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// Polls until the condition holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = Clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero.
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return true;
}

// Whether the process named in the file (its number) waits in poll, as the key prompt
// does for a key.
bool waits_for_a_key(const std::string& pid_file) {
  std::ifstream pid_in(pid_file);
  std::string pid;
  if (!(pid_in >> pid)) return false;
  std::ifstream wchan("/proc/" + pid + "/wchan");
  std::string where;
  return static_cast<bool>(wchan >> where) && where.find("poll") != std::string::npos;
}

// One tmux server of its own with one 80 x 25 pane; only this server is killed.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for panes within one process.
    socket_ = "kestrune-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    started_ =
        std::system(
            (tmux() + " new-session -d -s pane -x 80 -y 25 " + shell_quoted(command)).c_str()) == 0;
    // Asked for while the server is alive, since the destructor needs the path after the server
    // has gone.
    if (started_) socket_path_ = output_of(tmux() + " display -p '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n')
      socket_path_.pop_back();
  }
  // Kills the server first and then removes its socket file. The error code overload keeps a
  // failed removal from throwing out of the destructor.
  ~TmuxPane() {
    std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
    // The server leaves its socket behind.
    std::error_code ignored;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ignored);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }

  // The 25 rows of the pane, without trailing blanks.
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    const std::string text = output_of(tmux() + " capture-pane -p -t pane");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    lines.resize(25);
    return lines;
  }
  // Row r (from 1) of the pane.
  std::string row(int r) const { return rows()[static_cast<std::size_t>(r - 1)]; }
  bool shows(const std::string& text) const {
    for (const auto& line : rows()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // "row column visible", the position counted from 1.
  std::string cursor() const {
    const std::string out =
        output_of(tmux() + " display -p -t pane '#{cursor_y} #{cursor_x} #{cursor_flag}'");
    int y = -1, x = -1, flag = -1;
    std::sscanf(out.c_str(), "%d %d %d", &y, &x, &flag);
    return std::to_string(y + 1) + " " + std::to_string(x + 1) + (flag == 1 ? " shown" : " hidden");
  }
  std::string size() const {
    return output_of(tmux() + " display -p -t pane '#{pane_width}x#{pane_height}'");
  }
  void type(const std::string& text) const {
    std::system((tmux() + " send-keys -t pane -l " + shell_quoted(text)).c_str());
  }
  void enter() const { std::system((tmux() + " send-keys -t pane Enter").c_str()); }
  // A key by its tmux name ("C-c").
  void press(const std::string& key) const {
    std::system((tmux() + " send-keys -t pane " + key).c_str());
  }

 private:
  // Leaves out the TMUX variable and the user's configuration, so the tests behave the same when
  // started from inside a tmux session.
  std::string tmux() const { return "env -u TMUX tmux -L " + socket_ + " -f /dev/null"; }

  std::string socket_;
  std::string socket_path_;
  bool started_ = false;
};

std::string text_at(int column, std::string_view text) {
  // The column counts from 1: column 10 gives nine blanks. A column of 0 would turn into a huge
  // length.
  return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
}

void expect_banner(const TmuxPane& pane) {
  EXPECT_EQ(pane.row(10), text_at(10, kTitleLine));
  EXPECT_EQ(pane.row(11), text_at(10, kAuthorLine));
  EXPECT_EQ(pane.row(12), text_at(10, kSysopLine));
  EXPECT_EQ(pane.row(13), text_at(16, kBoardLine));
}

// The report line without the line ends around it.
std::string report_line(const std::string& message, Address address) {
  const std::string report = test::report_bytes(message, address);
  // Cuts the CR LF at each end, two bytes in front and two behind, hence four off the size.
  return report.substr(2, report.size() - 4);
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is not run either.
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    board_ = (scratch_.path() / "board").string();
    scratch_.make_folder("board");
  }

  std::string scratch(const std::string& name) const { return (scratch_.path() / name).string(); }
  // The file exists and something has been written to it.
  bool scratch_has(const std::string& name) const {
    return scratch_.exists(name) && !scratch_.read(name).empty();
  }
  std::string scratch_read(const std::string& name) const { return scratch_.read(name); }
  std::string scratch_path(const std::string& name) const {
    return (scratch_.path() / name).string();
  }
  void write_board(const std::string& relative, const std::string& bytes) const {
    scratch_.write("board/" + relative, bytes);
  }

  TempFolder scratch_;
  std::string board_;
};

TEST_F(TerminalTest, SortingRunShowsBannerCompletionAndLeavesTheCursorBelow) {
  write_board("opus/kestrune.ctl", "c:\\area\\\r\n");
  write_board("area/files.bbs", "B.ZIP  second\r\nA.ZIP  first\r\n");
  // The exit code goes to a file, so that nothing but the program writes to the pane.
  TmuxPane pane("cd " + shell_quoted(board_) + " && KESTRUNE_DRIVE_C=" + shell_quoted(board_) +
                " " + shell_quoted(KESTRUNE_BINARY) + "; echo $? > " + shell_quoted(scratch("rc")) +
                "; exec sleep 60");
  // The "exec sleep 60" at the end of the command keeps the pane open after the program has ended;
  // otherwise there would be no screen to read.
  ASSERT_TRUE(pane.started());
  // The row numbers below hold only for this size.
  EXPECT_EQ(pane.size(), "80x25\n");
  ASSERT_TRUE(wait_until([&] { return scratch_has("rc"); })) << "the run did not end";
  EXPECT_EQ(scratch_read("rc"), "0\n");

  // Polled although the run has ended, as tmux may still be drawing its last output.
  EXPECT_TRUE(wait_until([&] { return pane.cursor() == "16 1 shown"; })) << pane.cursor();
  expect_banner(pane);
  // "completed" and its 20 blanks cover 29 columns, enough for the 17 of the path and the 10
  // blanks after it, so nothing of the progress line is left.
  EXPECT_EQ(pane.row(15), text_at(10, "Sorting completed"));
  const auto rows = pane.rows();
  for (int r : {1, 9, 14, 16, 17, 25}) {
    EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], "") << "row " << r;
  }
  EXPECT_EQ(scratch_.read("board/area/files.bbs"), "A.ZIP  first\r\nB.ZIP  second\r\n");
}

TEST_F(TerminalTest, AWarningOnTheSameTerminalComesBelowTheFinishedScreen) {
  write_board("opus/kestrune.ctl", "c:\\area\\\r\n");
  write_board("area/files.bbs", "B.ZIP  second\nA.ZIP  first\n");  // Unix line ends
  TmuxPane pane("cd " + shell_quoted(board_) + " && KESTRUNE_DRIVE_C=" + shell_quoted(board_) +
                " " + shell_quoted(KESTRUNE_BINARY) + "; echo $? > " + shell_quoted(scratch("rc")) +
                "; exec sleep 60");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(wait_until([&] { return scratch_has("rc"); })) << "the run did not end";
  EXPECT_EQ(scratch_read("rc"), "0\n");
  EXPECT_TRUE(wait_until([&] { return pane.row(16).starts_with("kestrune: warning: "); }))
      << pane.row(16);
  expect_banner(pane);
  EXPECT_EQ(pane.row(14), "");
  EXPECT_EQ(pane.row(15), text_at(10, "Sorting completed"));
  EXPECT_EQ(pane.row(16).substr(0, 56),
            "kestrune: warning: c:\\area\\files.bbs: 2 lines end in LF ");
}

TEST_F(TerminalTest, ErrorReportWaitsForAKeyTypedAfterThePrompt) {
  // No control file in c:\opus: the end-of-file test of channel 1 fails with 52.
  scratch_.make_folder("board/opus");
  TmuxPane pane("cd " + shell_quoted(board_) +
                " && env PS1='$ ' K=" + shell_quoted(KESTRUNE_BINARY) +
                " KESTRUNE_DRIVE_C=" + shell_quoted(board_) + " sh");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(wait_until([&] { return pane.shows("$"); })) << "no shell prompt";
  pane.type("stty -g > ../before");
  pane.enter();
  ASSERT_TRUE(wait_until([&] { return scratch_has("before"); }));

  // The diagnostic line that follows the finished screen goes to a file here.
  pane.type(
      "sleep 1; sh -c 'echo $$ > ../pid; exec \"$K\"' 2>../diagnostic; echo done-$? | tee ../rc");
  pane.enter();
  pane.type("x");  // typed ahead, before the prompt: it must not end the wait

  const std::string report = report_line("Bad file name or number", at::ControlEndOfFile);
  ASSERT_TRUE(wait_until([&] { return pane.row(17) == "Hit any key to return to system"; }))
      << pane.row(17);
  expect_banner(pane);
  EXPECT_EQ(pane.row(14), "");
  EXPECT_EQ(pane.row(15), report);
  EXPECT_EQ(pane.row(16), "");

  // The run keeps waiting, for a key typed after the prompt.
  ASSERT_TRUE(wait_until([&] { return waits_for_a_key(scratch_path("pid")); }))
      << "the run does not wait for a key";
  EXPECT_FALSE(scratch_has("rc")) << "the typed-ahead key ended the wait";
  EXPECT_FALSE(pane.shows("done-0"));
  EXPECT_NE(pane.cursor().find("hidden"), std::string::npos) << "the cursor shows before the end";

  pane.type("y");
  ASSERT_TRUE(wait_until([&] { return scratch_has("rc"); })) << "the key did not end the run";
  EXPECT_EQ(scratch_read("rc"), "done-0\n");
  EXPECT_TRUE(wait_until([&] { return pane.row(18) == "done-0"; })) << pane.row(18);
  EXPECT_EQ(pane.row(15), report);
  EXPECT_NE(pane.cursor().find("shown"), std::string::npos);
  EXPECT_TRUE(scratch_read("diagnostic").starts_with("kestrune: error: Bad file name or number"));

  pane.type("stty -g > ../after");
  pane.enter();
  ASSERT_TRUE(wait_until([&] { return scratch_has("after"); }));
  EXPECT_EQ(scratch_read("after"), scratch_read("before")) << "the terminal settings changed";
}

// Ctrl-C at the key prompt, or a signal that asks the process to stop, counts as the
// key: the lines held for below the screen are written, the terminal is put back, and
// the process ends as that signal ends it.
TEST_F(TerminalTest, AStopSignalAtTheKeyPromptCountsAsTheKey) {
  struct Stop {
    std::string name;
    int signal;
    bool typed;  // Ctrl-C on the terminal, else sent with kill
  };
  for (const Stop& stop : {Stop{"SIGINT", SIGINT, true}, Stop{"SIGTERM", SIGTERM, false},
                           Stop{"SIGHUP", SIGHUP, false}}) {
    SCOPED_TRACE(stop.name);
    TempFolder scratch;
    scratch.make_folder("board/opus");  // no control file: a report, then the prompt
    const std::string board = (scratch.path() / "board").string();
    const auto has = [&](const std::string& name) {
      return scratch.exists(name) && !scratch.read(name).empty();
    };
    TmuxPane pane("cd " + shell_quoted(board) +
                  " && env PS1='$ ' K=" + shell_quoted(KESTRUNE_BINARY) +
                  " KESTRUNE_DRIVE_C=" + shell_quoted(board) + " sh");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_until([&] { return pane.shows("$"); })) << "no shell prompt";
    pane.type("stty -g > ../before");
    pane.enter();
    ASSERT_TRUE(wait_until([&] { return has("before"); }));
    // The status is taken by a script that Ctrl-C does not end: an interactive shell
    // would drop the rest of its line.
    scratch.write("run.sh",
                  "trap : INT\n"
                  "sh -c 'echo $$ > ../pid; exec \"$K\"' 2>../diagnostic\n"
                  "echo done-$? > ../rc\n");
    pane.type("sh ../run.sh");
    pane.enter();
    ASSERT_TRUE(wait_until([&] { return pane.row(17) == "Hit any key to return to system"; }))
        << pane.row(17);
    ASSERT_TRUE(has("pid"));
    ASSERT_TRUE(wait_until([&] { return waits_for_a_key((scratch.path() / "pid").string()); }))
        << "the prompt does not wait";
    if (stop.typed) {
      pane.press("C-c");
    } else {
      kill(std::stoi(scratch.read("pid")), stop.signal);
    }
    ASSERT_TRUE(wait_until([&] { return has("rc"); })) << "the signal did not end the wait";
    EXPECT_EQ(scratch.read("rc"), "done-" + std::to_string(128 + stop.signal) + "\n");
    const std::string diagnostic = scratch.read("diagnostic");
    EXPECT_TRUE(diagnostic.starts_with("kestrune: error: Bad file name or number")) << diagnostic;
    // The held lines, then the stop (the shell may add its note of the signal).
    const std::string stopped = "kestrune: stopped by " + stop.name +
                                " after the run had ended with its report; nothing more was to"
                                " be done\n";
    EXPECT_NE(diagnostic.find("\n" + stopped), std::string::npos) << diagnostic;
    EXPECT_TRUE(wait_until([&] { return pane.cursor().ends_with("shown"); })) << pane.cursor();
    pane.type("stty -g > ../after");
    pane.enter();
    ASSERT_TRUE(wait_until([&] { return has("after"); }));
    EXPECT_EQ(scratch.read("after"), scratch.read("before")) << "the terminal settings changed";
  }
}

TEST_F(TerminalTest, ErrorReportWithStandardInputRedirectedHasNoPrompt) {
  scratch_.make_folder("board/opus");
  TmuxPane pane("cd " + shell_quoted(board_) + " && KESTRUNE_DRIVE_C=" + shell_quoted(board_) +
                " " + shell_quoted(KESTRUNE_BINARY) + " </dev/null 2>" +
                shell_quoted(scratch("diagnostic")) + "; echo $? > " + shell_quoted(scratch("rc")) +
                "; exec sleep 60");
  ASSERT_TRUE(pane.started());
  // With standard input from /dev/null no key can come from the pane, so a program that waited for
  // one on the terminal would run into the time limit.
  ASSERT_TRUE(wait_until([&] { return scratch_has("rc"); })) << "the run waited for a key";
  EXPECT_EQ(scratch_read("rc"), "0\n");
  const std::string report = report_line("Bad file name or number", at::ControlEndOfFile);
  EXPECT_TRUE(wait_until([&] { return pane.row(15) == report; })) << pane.row(15);
  expect_banner(pane);
  EXPECT_FALSE(pane.shows("Hit any key"));
  // The cursor rests directly below the report, without the rows that the prompt takes in the case
  // above.
  EXPECT_EQ(pane.cursor(), "16 1 shown");
  EXPECT_TRUE(scratch_read("diagnostic").starts_with("kestrune: error: Bad file name or number"));
}

}  // namespace
}  // namespace kestrune
