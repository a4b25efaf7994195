// Control-file items on arbitrary bytes, with a lone LF as data and as a line end:
// every read ends, delivers at most the limit, and fails only with the errors
// reading may raise.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/stream_console.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "files/text_input.h"
#include "platform/bytes.h"
#include "platform/keyboard.h"
#include "runtime/runtime.h"
#include "support/doubles/console_doubles.h"
#include "support/doubles/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  for (const bool lf_ends_lines : {false, true}) {
    test::MemoryPlatform platform;
    platform.files["C:\\OPUS\\KESTRUNE.CTL"].assign(reinterpret_cast<const char*>(data), size);
    test::NullOutput out;
    StreamConsole console(out);
    test::FakeKeyboard keyboard;
    Runtime rt(platform, console, keyboard, RunSettings{.lf_ends_lines = lf_ends_lines});
    open_channel(rt.channels, "c:\\opus\\kestrune.ctl", 1, -1, 1);
    std::string item;
    for (std::size_t reads = 0; !end_of_file(rt.channels, 1); ++reads) {
      if (reads > size) std::abort();  // every read consumes at least one byte
      try {
        read_item(rt.channels, 1, item);
      } catch (const RunError& e) {
        if (e.code != err::kInputPastEnd && e.code != err::kIllegalFunctionCall) std::abort();
        break;
      }
      if (item.size() > kMaxReadLength) std::abort();
    }
  }
  return 0;
}
