// A listing of arbitrary bytes through the reader and the ordering: the entries and
// header lines are those the line rules give byte by byte, keys are the leading runs
// of their entries, the order is the one the diminishing-gap sort
// gives when run directly on the keys (so a sorted permutation), and a listing
// without LF bytes comes out the same when it is sorted a second time. With a lone
// LF read as a line end, every listing does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/stream_console.h"
#include "errors/run_error.h"
#include "files/opening_and_closing.h"
#include "listing/listing_reader.h"
#include "listing/listing_writer.h"
#include "order/entry_order.h"
#include "order/sort_key.h"
#include "platform/bytes.h"
#include "platform/keyboard.h"
#include "runtime/runtime.h"
#include "support/doubles/console_doubles.h"
#include "support/doubles/memory_platform.h"
#include "support/oracles/line_rules.h"
#include "support/oracles/reference_shell_sort.h"

namespace {
using kestrune::upper_ascii;
using kestrune::test::FakeKeyboard;
using kestrune::test::NullOutput;

// Sorts the listing in `in` into `out`; false when the reading fails.
bool sort_listing(kestrune::test::MemoryPlatform& platform, const char* in, const char* out,
                  const std::string& in_bytes, bool lf_ends_lines) {
  using namespace kestrune;
  NullOutput screen;
  StreamConsole console(screen);
  FakeKeyboard keyboard;
  Runtime rt(platform, console, keyboard, RunSettings{.lf_ends_lines = lf_ends_lines});
  EntryTable table;
  open_channel(rt.channels, in, 2, -1, 1);
  open_channel(rt.channels, out, 3, -1, 2);
  try {
    read_listing(rt, 2, 3, table);
  } catch (const RunError& e) {
    if (e.code != err::kIllegalFunctionCall) std::abort();
    return false;
  }
  const test::ListingByTheRules expected = test::listing_by_the_rules(in_bytes, lf_ends_lines);
  if (table.count() != expected.entries.size()) std::abort();
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < table.count(); ++i) {
    if (table.text(i) != expected.entries[i]) std::abort();
    const std::string_view text = table.text(i);
    const std::string_view key = table.key(i);
    if (text.substr(0, key.size()) != key) std::abort();
    if (key.find_first_of(" \t") != std::string::npos) std::abort();
    // The key ends at a space, a TAB or the end of the entry line (the CR LF before
    // a continuation line).
    if (key.size() < text.size() && text[key.size()] != ' ' && text[key.size()] != '\t' &&
        text.substr(key.size(), 2) != "\r\n") {
      std::abort();
    }
    keys.emplace_back(key);
  }
  order_and_write(rt, table, 3);
  // The order is a permutation of the entries, in non-decreasing key order.
  std::vector<std::size_t> seen(table.order().begin(), table.order().end());
  std::sort(seen.begin(), seen.end());
  if (seen.size() != table.count()) std::abort();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] != i) std::abort();
  }
  for (std::size_t i = 1; i < table.count(); ++i) {
    if (key_greater(keys[table.order()[i - 1]], keys[table.order()[i]])) std::abort();
  }
  const std::vector<std::uint32_t> reference = test::reference_shell_sort(keys, key_greater);
  if (!std::ranges::equal(table.order(), reference)) std::abort();
  close_channels(rt.channels, {2, 3});
  // The new listing: the header lines, then the entries in that order.
  std::string written;
  for (const std::string& header : expected.headers)
    written += header + "\r\n";
  for (const std::uint32_t entry : reference)
    written += expected.entries[entry] + "\r\n";
  if (platform.files.at(std::string("C:\\BBS\\") + upper_ascii(out)) != written) std::abort();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Read through blocks and through a view of the file, with and without LF line ends.
  for (const int way : {0, 1, 2, 3}) {
    const bool lf_ends_lines = (way & 1) != 0;
    kestrune::test::MemoryPlatform platform;
    platform.gives_views = (way & 2) != 0;
    platform.files["C:\\BBS\\FILES.BAK"] = input;
    if (!sort_listing(platform, "files.bak", "files.bbs", input, lf_ends_lines)) continue;
    if (!lf_ends_lines && input.find('\n') != std::string::npos) continue;
    platform.files["C:\\BBS\\AGAIN.BAK"] = platform.files["C:\\BBS\\FILES.BBS"];
    if (!sort_listing(platform, "again.bak", "again.bbs", platform.files["C:\\BBS\\AGAIN.BAK"],
                      lf_ends_lines)) {
      continue;
    }
    if (platform.files["C:\\BBS\\AGAIN.BBS"] != platform.files["C:\\BBS\\FILES.BBS"]) {
      std::abort();
    }
  }
  return 0;
}
