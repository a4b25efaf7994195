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

#include "textio/console.h"
#include "textio/faulty_platform.h"
#include "textio/host_platform.h"
#include "textio/keyboard.h"
#include "textio/runtime.h"

namespace kestrune::test {

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (making its folders), relative to the folder.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void make_folder(const std::string& relative) const;
  void set_read_only(const std::string& relative) const;
  // Names in a folder, sorted.
  std::vector<std::string> list(const std::string& relative = "") const;

 private:
  std::filesystem::path path_;
};

// Keeps the redirected stream and counts the grid updates.
class RecordingOutput : public ConsoleOutput {
 public:
  void stream(std::string_view bytes) override { bytes_ += bytes; }
  void show(const ConsoleGrid&, bool final) override { finals_ += final ? 1 : 0; }
  const std::string& bytes() const { return bytes_; }
  int finals() const { return finals_; }

 private:
  std::string bytes_;
  int finals_ = 0;
};

class FakeKeyboard : public Keyboard {
 public:
  void discard_and_wait_for_key() override { ++waits_; }
  int waits() const { return waits_; }

 private:
  int waits_ = 0;
};

// A runtime on a temporary board mapped as drive C (working directory: its root),
// through a fault-injecting platform that injects nothing until told to.
struct BoardRuntime {
  explicit BoardRuntime(const TempFolder& board, bool redirected = true);

  HostPlatform host;
  FaultyPlatform platform;
  RecordingOutput output;
  Console console;
  FakeKeyboard keyboard;
  Runtime rt;
};

struct BinaryRun {
  int exit_code = -1;
  std::string stdout_bytes;
};

// Runs the built kestrune with KESTRUNE_DRIVE_C set to the folder, standard output
// redirected to a file and standard input from /dev/null.
BinaryRun run_binary(const std::filesystem::path& drive_c,
                     const std::map<std::string, std::string>& extra_env = {});

// The code of the RunError the call raises, or 0 when it raises none.
std::uint16_t code_of(const std::function<void()>& call);

// The bytes as a C++ string literal would show them, for readable failures.
std::string printable(const std::string& bytes);

}  // namespace kestrune::test
