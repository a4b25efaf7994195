// Benchmarks of the inner parts: reading and writing a listing, ranking its keys,
// the diminishing-gap sort on ranks and the whole ordering, on keys with and
// without duplicates; a plain copy of the same bytes is the reference for the I/O.
// A short run: kestrune_bench --benchmark_min_time=0.01
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/stream_console.h"
#include "files/opening_and_closing.h"
#include "files/text_output.h"
#include "host/host_platform.h"
#include "listing/listing_reader.h"
#include "listing/listing_writer.h"
#include "order/entry_order.h"
#include "order/key_ranks.h"
#include "order/rank_shell_sort.h"
#include "order/worker_pool.h"
#include "runtime/runtime.h"
#include "support/doubles/console_doubles.h"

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
  HostPlatform host({{'C', area().root.string()}}, area().root.string(), posix_system_calls());
  NullOutput out;
  StreamConsole console(out);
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

// The keys of the ordering benchmarks, by kind.
enum Kind { kRealistic, kDistinct, kHalfDuplicates, kFewKeys, kSortedDuplicates, kAlternating };
const char* const kKindNames[] = {"realistic", "distinct",          "half_duplicates",
                                  "few_keys",  "sorted_duplicates", "alternating"};

std::vector<std::string> make_keys(Kind kind, std::size_t n) {
  std::mt19937_64 rng(7);
  auto name = [&rng] {
    std::string k;
    for (int c = 0; c < 8; ++c)
      k.push_back(static_cast<char>('A' + rng() % 26));
    return k + ".ZIP";
  };
  std::vector<std::string> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case kRealistic:  // about one name in fifty repeats an earlier one
        keys[i] = i > 0 && rng() % 50 == 0 ? keys[rng() % i] : name() + std::to_string(i % 10);
        break;
      case kDistinct:
        keys[i] = name() + std::to_string(i);  // a suffix makes every key unique
        break;
      case kHalfDuplicates:
        keys[i] = i % 2 == 0 || i == 0 ? name() : keys[rng() % i];
        break;
      case kFewKeys:  // 16 keys in all
        keys[i] = std::string(1, static_cast<char>('A' + rng() % 16));
        break;
      case kSortedDuplicates:
        keys[i] = std::to_string(1000000000 + i / 3);
        break;
      case kAlternating:  // the large keys on even places, the small on odd ones
        keys[i] = std::string(1, i % 2 == 0 ? 'B' : 'A') + std::to_string(rng() % 8);
        break;
    }
  }
  return keys;
}

void fill(EntryTable& table, const std::vector<std::string>& keys) {
  table.start_listing();
  for (const auto& k : keys) {
    table.add_entry(k + " entry text");
    table.set_newest_key(k.size());
  }
}

void BM_OrderEntries(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  state.SetLabel(kKindNames[kind]);
  EntryTable table;
  fill(table, make_keys(kind, n));
  for (auto _ : state) {
    order_entries(table);
    benchmark::DoNotOptimize(table.order().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_OrderEntries)
    ->ArgsProduct({{kRealistic, kDistinct, kHalfDuplicates, kFewKeys, kSortedDuplicates,
                    kAlternating},
                   {1000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

void BM_RankKeys(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  EntryTable table;
  fill(table, make_keys(kRealistic, n));
  WorkerPool workers(static_cast<std::size_t>(state.range(1)));
  std::vector<std::uint64_t> room(2 * n);
  for (auto _ : state)
    benchmark::DoNotOptimize(rank_keys(table, workers, room));
  state.SetLabel(state.range(1) == 1 ? "one thread" : "threads as the machine allows");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RankKeys)->ArgsProduct({{100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);

// The sort on ranks alone, on one thread or several.
void BM_ShellSortRanks(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  state.SetLabel(std::string(kKindNames[kind]) + (state.range(2) == 1 ? ", one thread" : ""));
  EntryTable table;
  fill(table, make_keys(kind, n));
  WorkerPool workers(static_cast<std::size_t>(state.range(2)));
  std::vector<std::uint64_t> room(2 * n);
  const KeyRanks ranks = rank_keys(table, workers, room);
  std::vector<RankedEntry> start(n);
  place_by_entry(ranks.in_key_order, start, workers);
  std::vector<RankedEntry> entries;
  std::vector<RankedEntry> spare(n);
  for (auto _ : state) {
    state.PauseTiming();
    entries = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(shell_sort_ranks(entries, spare, workers).data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ShellSortRanks)
    ->ArgsProduct({{kRealistic, kHalfDuplicates, kFewKeys, kAlternating},
                   {100000, 1000000},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The input that makes insertion quadratic at the last gap: n = 3 * 2^k entries, the
// largest ranks where i % 3 is 0 and the smallest where it is 2, so that every pass
// before the last keeps them apart. With the radix sort finishing a chain after 8
// moves an element, and with insertion alone (no limit).
void BM_ShellSortHostile(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto moves = state.range(1) == 0 ? static_cast<std::size_t>(-1) / n : std::size_t{8};
  std::mt19937 rng(5);
  std::vector<RankedEntry> start(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto rank = static_cast<std::uint32_t>((2 - i % 3) * n + rng() % 40);
    start[i] = ranked(rank, static_cast<std::uint32_t>(i));
  }
  WorkerPool workers;
  std::vector<RankedEntry> entries;
  std::vector<RankedEntry> spare(n);
  for (auto _ : state) {
    state.PauseTiming();
    entries = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(shell_sort_ranks(entries, spare, workers, moves).data());
  }
  state.SetLabel(state.range(1) == 0 ? "insertion alone" : "radix sort after 8 moves an element");
}
BENCHMARK(BM_ShellSortHostile)->ArgsProduct({{98304}, {8, 0}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
