#include "support/test_support.h"

#include "textio/run_error.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrune::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only files and folders must be writable again before they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempFolder::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + relative);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::exists(const std::string& relative) const {
  return fs::exists(fs::symlink_status(path_ / relative));
}

void TempFolder::make_folder(const std::string& relative) const {
  fs::create_directories(path_ / relative);
}

void TempFolder::set_read_only(const std::string& relative) const {
  fs::permissions(path_ / relative,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::vector<std::string> TempFolder::list(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_ / relative)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

BoardRuntime::BoardRuntime(const TempFolder& board, bool redirected)
    : host({{'C', board.path().string()}}, board.path().string()),
      platform(host),
      console(output, redirected),
      rt(platform, console, keyboard) {}

BinaryRun run_binary(const fs::path& drive_c, const std::map<std::string, std::string>& extra_env) {
  TempFolder scratch;
  const fs::path out_file = scratch.path() / "stdout";
  BinaryRun result;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("KESTRUNE_DRIVE_") + letter).c_str());
    }
    setenv("KESTRUNE_DRIVE_C", drive_c.c_str(), 1);
    for (const auto& [k, v] : extra_env)
      setenv(k.c_str(), v.c_str(), 1);
    if (freopen("/dev/null", "r", stdin) == nullptr) _exit(127);
    if (freopen(out_file.c_str(), "w", stdout) == nullptr) _exit(127);
    if (chdir(drive_c.c_str()) != 0) _exit(127);
    execl(KESTRUNE_BINARY, "kestrune", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(out_file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  result.stdout_bytes = s.str();
  return result;
}

std::uint16_t code_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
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
