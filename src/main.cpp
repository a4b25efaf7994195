// kestrune: sorts the file listings of a bulletin board's file areas.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <new>

#include "console/console.h"
#include "console/stream_output.h"
#include "console/terminal_output.h"
#include "errors/error_report.h"
#include "listing/run_driver.h"
#include "platform/host_platform.h"
#include "platform/standard_streams.h"
#include "platform/terminal_keyboard.h"
#include "runtime/runtime.h"

namespace {

bool terminal_speaks_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A closed standard stream would let the first file opened take its number, and
// screen text would land in a listing; a closed pipe must not end the run.
void protect_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

int run_on_host() {
  using namespace kestrune;
  protect_standard_streams();
  HostPlatform platform = HostPlatform::from_environment();
  if (const auto failure = startup_failure(platform)) {
    write_all(STDOUT_FILENO, *failure);
    return 0;
  }
  const bool redirected = !platform.is_console(StandardStream::Output);
  StreamOutput stream(STDOUT_FILENO);
  TerminalOutput terminal(STDOUT_FILENO, !redirected && terminal_speaks_utf8());
  Console console(redirected ? static_cast<ConsoleOutput&>(stream) : terminal, redirected);
  TerminalKeyboard keyboard(STDIN_FILENO);
  Runtime rt(platform, console, keyboard);
  return run(rt);
}

}  // namespace

int main() {
  try {
    return run_on_host();
  } catch (const std::bad_alloc&) {
    kestrune::write_all(STDOUT_FILENO,
                        kestrune::startup_failure_bytes(kestrune::err::kStartupOutOfMemory));
    return 0;
  }
}
