// The crontab line of examples/ as cron would run it, on the built program: it makes
// its log folder, keeps quiet after a good night, names the log after a run that
// ended with a report, and says so, without running, when the log cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/operator_support.h"
#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::quoted;
using test::TempFolder;

// The command of the crontab's one entry: the line after its five time fields.
std::string crontab_command() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/examples/crontab");
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i)
      fields >> field;
    std::string command;
    std::getline(fields, command);
    return command.substr(command.find_first_not_of(' '));
  }
  return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

struct CronRun {
  int exit_code = -1;
  std::string mailed;  // what cron would mail: the command's output
};

// Runs the command by /bin/sh as cron does, with HOME as given and the program and
// the board's folder put in for /usr/bin/kestrune and /srv/bbs.
CronRun run_as_cron(const std::string& home, const TempFolder& board) {
  TempFolder scratch;
  const std::string command =
      replaced(replaced(crontab_command(), "/usr/bin/kestrune", quoted(KESTRUNE_BINARY)),
               "/srv/bbs", quoted(board.path().string()));
  const std::string mailed = (scratch.path() / "mailed").string();
  const std::string script = "cd " + quoted(home) + " && env -i HOME=" + quoted(home) +
                             " PATH=/usr/bin:/bin /bin/sh -c " + quoted(command) + " >" +
                             quoted(mailed) + " 2>&1 </dev/null";
  const int status = std::system(script.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempFolder::read_path(mailed)};
}

TEST(ExamplesE2e, TheCrontabLineMakesItsLogAndMailsOnlyWhatNeedsTheOperator) {
  ASSERT_NE(crontab_command().find("/usr/bin/kestrune"), std::string::npos);
  TempFolder home;
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  const std::string log = home.path().string() + "/log/kestrune/kestrune.log";

  const CronRun good = run_as_cron(home.path().string(), board);
  EXPECT_EQ(good.exit_code, 0);
  EXPECT_EQ(good.mailed, "") << "a good night mails nothing";
  EXPECT_EQ(board.read("area/files.bbs"), "ARC.EXE  a\r\nZIP.EXE  z\r\n");
  EXPECT_NE(TempFolder::read_path(log).find("kestrune: c:\\area\\ (host "), std::string::npos)
      << "the night's lines are in the log";

  board.write("opus/kestrune.ctl", "c:\\gone\\\r\n");
  const CronRun reported = run_as_cron(home.path().string(), board);
  // The mail holds the night's error lines themselves, then where the log is.
  EXPECT_TRUE(reported.mailed.starts_with("kestrune: error: Path not found (1F6B:00C0)"))
      << reported.mailed;
  EXPECT_TRUE(reported.mailed.ends_with(
      "\nkestrune: the run ended with status 1; the night's lines are in " + log + "\n"))
      << reported.mailed;
  EXPECT_NE(TempFolder::read_path(log).find("kestrune: error: Path not found (1F6B:00C0)"),
            std::string::npos)
      << "the diagnostic line is in the log";

  // A log that cannot be written is said as such, and nothing is run.
  TempFolder other_home;
  other_home.write("log", "a file where the log folder would be");
  board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
  board.write("area/files.bbs", "ZIP.EXE  z\r\n");
  const CronRun unwritable = run_as_cron(other_home.path().string(), board);
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_NE(unwritable.mailed.find("kestrune: cannot write " + other_home.path().string() +
                                   "/log/kestrune/kestrune.log\n"),
            std::string::npos)
      << unwritable.mailed;
  EXPECT_EQ(unwritable.mailed.find("error report"), std::string::npos) << "no blame on the run";
  EXPECT_EQ(board.read("area/files.bak"), "ZIP.EXE  z\r\nARC.EXE  a\r\n")
      << "the backup of the run before: this one never ran";
}

// Two nights in the crontab's log, the second with an error: each night begins with a
// dated line and ends with the board's total, so the log reads as a history; only the
// second night mails, and what it mails is the error line itself.
TEST(ExamplesE2e, TheCrontabLogReadsAsAHistoryOfTheNights) {
  TempFolder home;
  TempFolder board;
  board.write("opus/kestrune.ctl", "c:\\one\\\r\nc:\\two\\\r\n");
  board.write("one/files.bbs", "ZIP.EXE  z\r\nARC.EXE  a\r\n");
  board.write("two/files.bbs", "B.ZIP  b\r\nA.ZIP  a\n");  // a line added by echo >>
  const std::string log = home.path().string() + "/log/kestrune/kestrune.log";

  const CronRun first = run_as_cron(home.path().string(), board);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.mailed, "");
  EXPECT_EQ(board.read("two/files.bbs"), "A.ZIP  a\r\nB.ZIP  b\r\n") << "the LF line sorted";

  std::filesystem::remove_all(board.path() / "one");  // the second night, a folder gone
  const CronRun second = run_as_cron(home.path().string(), board);
  EXPECT_EQ(second.mailed,
            "kestrune: error: Path not found (1F6B:00C0) renaming c:\\one\\files.bbs (host " +
                std::filesystem::canonical(board.path()).string() +
                "/one/files.bbs): no such folder: create it, or correct or remove the area in the "
                "control file\n"
                "kestrune: error: 1 area failed (c:\\one\\), each left as it was; the run went on "
                "with the others\n"
                "kestrune: the run ended with status 1; the night's lines are in " +
                log + "\n");
  const std::string history = TempFolder::read_path(log);
  const std::regex night(
      "kestrune: 20[0-9-]{8} [0-9:]{8} UTC: run on the board in [^\n]*\n"
      "([^\n]*\n)*?"
      "kestrune: 2 areas: [^\n]*\n");
  const auto nights = std::distance(std::sregex_iterator(history.begin(), history.end(), night),
                                    std::sregex_iterator());
  EXPECT_EQ(nights, 2) << history;
  EXPECT_NE(history.find("kestrune: 2 areas: 1 sorted already, 0 reordered, 1 failed"),
            std::string::npos)
      << history;
}

}  // namespace
}  // namespace kestrune
