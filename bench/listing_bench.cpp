// Benchmarks of the inner parts: reading a listing, ordering its entries, and the
// whole sort of one area, against a plain copy of the same bytes as the reference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "files/channels.h"
#include "files/text_output.h"
#include "listing/entry_order.h"
#include "listing/listing_reader.h"
#include "listing/listing_writer.h"
#include "platform/host_platform.h"
#include "runtime/runtime.h"
#include "support/console_doubles.h"

namespace {

using namespace kestrune;
namespace fs = std::filesystem;

// A listing like the ones in the field: entries with dates and sizes, most with
// several continuation lines indented by 33 spaces.
std::string make_listing(int entries) {
  std::mt19937 rng(42);
  std::string out = " Benchmark area\r\n";
  const std::string indent(33, ' ');
  for (int i = 0; i < entries; ++i) {
    std::string name;
    for (int c = 0; c < 8; ++c)
      name.push_back(static_cast<char>('a' + rng() % 26));
    out += name + ".zip  12/15/2010 06:34 PM  11258 Bytes\r\n";
    for (auto k = rng() % 12; k > 0; --k) {
      out += indent + "A line of description text for the entry, as uploaders write.\r\n";
    }
  }
  return out;
}

using test::FakeKeyboard;
using test::NullOutput;

struct Area {
  Area() {
    char pattern[] = "/tmp/kestrune-bench-XXXXXX";
    root = mkdtemp(pattern);
    listing = make_listing(842);
    std::ofstream(root / "in.bbs", std::ios::binary) << listing;
  }
  ~Area() { fs::remove_all(root); }
  fs::path root;
  std::string listing;
};

Area& area() {
  static Area a;
  return a;
}

void BM_SortOneArea(benchmark::State& state) {
  HostPlatform host({{'C', area().root.string()}}, area().root.string());
  NullOutput out;
  Console console(out, true);
  FakeKeyboard keyboard;
  EntryTable table;
  for (auto _ : state) {
    Runtime rt(host, console, keyboard);
    open_channel(rt.channels, "c:\\in.bbs", 2, -1, 1);
    open_channel(rt.channels, "c:\\out.bbs", 3, -1, 2);
    read_listing(rt, 2, 3, table);
    order_and_write(rt, table, 3);
    close_channels(rt.channels, {2, 3});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(area().listing.size()));
}
BENCHMARK(BM_SortOneArea)->Unit(benchmark::kMicrosecond);

// The reference: copying the same file through 512-byte reads and writes.
void BM_ReferenceCopy512(benchmark::State& state) {
  const std::string in = (area().root / "in.bbs").string();
  const std::string out = (area().root / "copy.bbs").string();
  char block[512];
  for (auto _ : state) {
    std::FILE* src = std::fopen(in.c_str(), "rb");
    std::FILE* dst = std::fopen(out.c_str(), "wb");
    std::setvbuf(src, nullptr, _IONBF, 0);
    std::setvbuf(dst, nullptr, _IONBF, 0);
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, src)) > 0;) {
      std::fwrite(block, 1, n, dst);
    }
    std::fclose(src);
    std::fclose(dst);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(area().listing.size()));
}
BENCHMARK(BM_ReferenceCopy512)->Unit(benchmark::kMicrosecond);

void BM_OrderEntries(benchmark::State& state) {
  std::mt19937 rng(7);
  EntryTable table;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> keys(n);
  for (auto& k : keys) {
    for (int c = 0; c < 12; ++c)
      k.push_back(static_cast<char>('A' + rng() % 26));
  }
  for (auto _ : state) {
    state.PauseTiming();
    table.start_listing();
    for (const auto& k : keys) {
      table.add_entry(k);
      table.set_newest_key(k.size());
    }
    state.ResumeTiming();
    order_entries(table);
    benchmark::DoNotOptimize(table.order().data());
  }
}
BENCHMARK(BM_OrderEntries)->Arg(842)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
