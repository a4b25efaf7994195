// Helpers shared by the tests: temporary boards, a runtime on them, and running the
// built binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/stream_console.h"
#include "host/host_platform.h"
#include "runtime/runtime.h"
#include "support/console_doubles.h"
#include "support/faulty_platform.h"
#include "support/temp_folder.h"

namespace kestrune::test {

// A runtime on a temporary board mapped as drive C (working directory: its root),
// through a fault-injecting platform that injects nothing until told to.
struct BoardRuntime {
  explicit BoardRuntime(const TempFolder& board, const RunSettings& settings = {},
                        Warnings* warnings = nullptr);

  HostPlatform host;
  FaultyPlatform platform;
  RecordingOutput output;  // the redirected screen stream
  StreamConsole console;
  FakeKeyboard keyboard;
  Runtime rt;
};

// A drive letter and the host folder it stands for.
struct DriveFolder {
  char letter;
  std::string folder;
};

// The host platform on the given drives and working directory, for the tests of the
// layers it lies beneath, which know only the Platform interface.
std::unique_ptr<Platform> host_platform(const std::vector<DriveFolder>& drives,
                                        const std::string& working_directory);

// A board with one file on it, in.txt, open for input on channel 1.
struct OpenBoard {
  explicit OpenBoard(const std::string& bytes);

  TempFolder board;
  BoardRuntime runtime{board};
  Runtime& rt = runtime.rt;
};

struct BinaryRun {
  int exit_code = -1;
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool timed_out = false;  // killed after the time allowed: it hung
};

// Runs the built kestrune with the arguments, KESTRUNE_DRIVE_C set to the folder,
// standard output and standard error redirected to files and standard input from
// /dev/null. A run that has not ended after 20 seconds is killed.
BinaryRun run_binary(const std::filesystem::path& drive_c,
                     const std::map<std::string, std::string>& extra_env = {},
                     const std::vector<std::string>& arguments = {});

// The error report as the run writes it: CR LF, the report line, CR LF.
std::string report_bytes(std::string_view message, Address address);

// The code of the RunError the call raises, or 0 when it raises none.
std::uint16_t code_of(const std::function<void()>& call);

// The bytes as a C++ string literal would show them, for readable failures.
std::string printable(const std::string& bytes);

}  // namespace kestrune::test
