/*
 * Gives tests two ways to exercise the program. In process, a temporary folder becomes a Runtime
 * through the platform and console objects that BoardRuntime holds. Out of process, run_binary
 * forks, executes the built binary and collects its output through files in a scratch folder. The
 * remaining helpers turn reports, raised errors and raw bytes into values a test can compare or
 * print.
 */
#include "support/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "errors/error_report.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"

namespace kestrune::test {

namespace fs = std::filesystem;

// Members are built in the order the struct declares them, so host exists before platform, and rt
// comes last because it takes platform, console and keyboard.
BoardRuntime::BoardRuntime(const TempFolder& board, const RunSettings& settings, Warnings* warnings)
    : host({{'C', board.path().string()}}, board.path().string(), posix_system_calls()),
      platform(host),
      console(output),
      rt(platform, console, keyboard, settings, warnings) {}

// The board, runtime and rt members are ready before this body runs; the file must be written
// before it can be opened.
OpenBoard::OpenBoard(const std::string& bytes) {
  board.write("in.txt", bytes);
  open_for_input(rt.channels, "in.txt", 1);
}

std::unique_ptr<Platform> host_platform(const std::vector<DriveFolder>& drives,
                                        const std::string& working_directory) {
  std::vector<HostPlatform::DriveFolder> host_drives;
  for (const DriveFolder& drive : drives)
    host_drives.push_back({drive.letter, drive.folder});
  return std::make_unique<HostPlatform>(host_drives, working_directory, posix_system_calls());
}

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

BinaryRun run_binary(const fs::path& drive_c, const std::map<std::string, std::string>& extra_env,
                     const std::vector<std::string>& arguments) {
  TempFolder scratch;
  const fs::path out_file = scratch.path() / "stdout";
  const fs::path err_file = scratch.path() / "stderr";
  std::vector<char*> argv;
  std::string name = "kestrune";
  // execv wants mutable pointers, so argv points into these copies; args must not change after
  // that.
  std::vector<std::string> args = arguments;
  argv.push_back(name.data());
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  BinaryRun result;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("KESTRUNE_DRIVE_") + letter).c_str());
    }
    // Set after the inherited drives are cleared and before extra_env, which can therefore
    // override C or add drives.
    setenv("KESTRUNE_DRIVE_C", drive_c.c_str(), 1);
    for (const auto& [k, v] : extra_env)
      setenv(k.c_str(), v.c_str(), 1);
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    if (freopen("/dev/null", "r", stdin) == nullptr) _exit(127);
    if (freopen(out_file.c_str(), "w", stdout) == nullptr) _exit(127);
    if (freopen(err_file.c_str(), "w", stderr) == nullptr) _exit(127);
    if (chdir(drive_c.c_str()) != 0) _exit(127);
    execv(KESTRUNE_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child; its signal status then gives exit_code -1.
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stdout_bytes = file_bytes(out_file);
  result.stderr_bytes = file_bytes(err_file);
  return result;
}

std::string report_bytes(std::string_view message, Address address) {
  char digits[16];
  // Padded to four digits: address 0x2F prints as 002F.
  std::snprintf(digits, sizeof digits, "%04X:%04X", kErrorSegment, static_cast<unsigned>(address));
  return "\r\n" + std::string(message) + " in line 0 of module KESTRUNE at address " + digits +
         "\r\n";
}

std::uint16_t code_of(const std::function<void()>& call) {
  try {
    // Other exception types pass through to the caller.
    call();
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    // Where char is signed, byte 0xE1 would otherwise be negative and widen to FFFFFFE1 in the hex
    // format.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace kestrune::test
