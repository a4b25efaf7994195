// Control-file items on arbitrary bytes: every read ends, delivers at most the
// limit, and fails only with the errors reading may raise.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "textio/channel_table.h"
#include "textio/console.h"
#include "textio/keyboard.h"
#include "textio/run_error.h"
#include "textio/runtime.h"
#include "textio/text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  fuzz::MemoryPlatform platform;
  platform.files["C:\\OPUS\\KESTRUNE.CTL"].assign(reinterpret_cast<const char*>(data), size);
  fuzz::NullOutput out;
  Console console(out, true);
  fuzz::NoKeyboard keyboard;
  Runtime rt(platform, console, keyboard);
  open_channel(rt, "c:\\opus\\kestrune.ctl", 1, -1, 1);
  std::string item;
  for (std::size_t reads = 0; end_of_file(rt, 1) == 0; ++reads) {
    if (reads > size) std::abort();  // every read consumes at least one byte
    try {
      read_item(rt, 1, item);
    } catch (const RunError& e) {
      if (e.code != err::kInputPastEnd && e.code != err::kIllegalFunctionCall) std::abort();
      break;
    }
    if (item.size() > kMaxReadLength) std::abort();
  }
  return 0;
}
