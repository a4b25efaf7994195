// The name rule on arbitrary names: it either raises 64 or 68, or gives a FullPath
// that keeps its promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "errors/run_error.h"
#include "files/full_path.h"
#include "support/doubles/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  test::MemoryPlatform platform;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    const FullPath p = make_full_path(platform, name);
    if (p.text.size() > kMaxFullPath) std::abort();
    if (p.text.size() < 3 || p.text[1] != ':') std::abort();
    if (p.last_start > p.text.size()) std::abort();
    for (std::size_t i = 2; i < p.text.size(); ++i) {  // the drive letter is not tested
      const char c = p.text[i];
      if (c >= 'a' && c <= 'z') std::abort();
      if (static_cast<unsigned char>(c) < 32) std::abort();
    }
    // The name rule is stable: a FullPath goes through it unchanged.
    const FullPath again = make_full_path(platform, p.text);
    if (again.text != p.text) std::abort();
  } catch (const RunError& e) {
    if (e.code != err::kBadFileName && e.code != err::kDeviceUnavailable) std::abort();
  }
  return 0;
}
