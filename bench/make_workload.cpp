// Writes the listings of the whole-run benchmark, the same bytes for the same
// arguments on every machine (its own random generator, no library one).
//
//   make_workload listing KIND ENTRIES SEED FILE
//       one listing; KIND is distinct (every name once), equal (one name for all)
//       or halfdup (every name twice)
//   make_workload board FOLDER AREAS ENTRIES SEED
//       FOLDER/opus/kestrune.ctl naming AREAS areas c:\bbs\Annnnn\, each with a
//       listing of ENTRIES distinct names, in short entries
//
// An entry is about 100 bytes: a name, a date, a size and a description, and half
// of the entries have one or two continuation lines; a short entry is a name, a
// date and a size, about 33 bytes. A listing starts with a title block and a few
// header lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {"archiver", "utility", "for",    "the",        "BBS",      "sysop",
                              "fast",     "small",   "game",   "shareware",  "v2.1",     "with",
                              "docs",     "and",     "source", "registered", "DOS",      "editor",
                              "viewer",   "packer",  "door",   "modem",      "terminal", "text"};
const char* const kExtensions[] = {"ZIP", "ARJ", "EXE", "TXT", "LZH", "ARC", "COM", "DOC"};

// The name of number i: eight characters of A-Z and 0-9 and an extension, a
// different name for every i below 36^8.
std::string name_of(std::uint64_t i) {
  constexpr std::uint64_t kNames = 2821109907456u;        // 36^8
  std::uint64_t x = (i * 2654435761u + 12345u) % kNames;  // 2654435761 is prime to 36
  std::string name(8, ' ');
  for (int c = 7; c >= 0; --c) {
    const auto d = static_cast<int>(x % 36);
    name[static_cast<std::size_t>(c)] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    x /= 36;
  }
  return name + "." + kExtensions[i % 8];
}

std::string words(Random& random, std::size_t count) {
  std::string out;
  for (std::size_t w = 0; w < count; ++w) {
    if (w > 0) out += ' ';
    out += kWords[random.below(sizeof kWords / sizeof kWords[0])];
  }
  return out;
}

// A listing of entries with the names of these numbers, in a shuffled order.
std::string listing(std::vector<std::uint64_t> names, Random& random, bool short_entries) {
  for (std::size_t i = names.size(); i > 1; --i)
    std::swap(names[i - 1], names[random.below(i)]);
  std::string out;
  out += std::string(24, ' ') + "==========================\r\n";
  out += std::string(28, ' ') + "Benchmark file area\r\n";
  out += std::string(24, ' ') + "==========================\r\n";
  out += " Files are checked before they are listed.\r\n \r\n";
  char fields[64];
  for (const std::uint64_t n : names) {
    std::snprintf(fields, sizeof fields, "  %02zu-%02zu-9%zu  %7zu  ", 1 + random.below(12),
                  1 + random.below(28), random.below(10), 1000 + random.below(900000));
    if (short_entries) {
      out += name_of(n) + fields + "\r\n";
      continue;
    }
    out += name_of(n) + fields + words(random, 3 + random.below(5)) + "\r\n";
    const std::size_t roll = random.below(10);  // none, one or two: 5 : 3 : 2
    const std::size_t more = roll < 5 ? 0 : roll < 8 ? 1 : 2;
    for (std::size_t k = 0; k < more; ++k)
      out += std::string(31, ' ') + words(random, 3 + random.below(4)) + "\r\n";
  }
  return out;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "make_workload: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "listing") {
    const std::string kind = args[1];
    const auto entries = std::stoull(args[2]);
    Random random(std::stoull(args[3]));
    std::vector<std::uint64_t> names(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
      if (kind == "distinct") {
        names[i] = i;
      } else if (kind == "equal") {
        names[i] = 0;
      } else if (kind == "halfdup") {
        names[i] = i / 2;
      } else {
        std::fprintf(stderr, "make_workload: unknown kind %s\n", kind.c_str());
        return 2;
      }
    }
    write_file(args[4], listing(names, random, false));
    return 0;
  }
  if (args.size() == 5 && args[0] == "board") {
    const std::filesystem::path folder = args[1];
    const auto areas = std::stoull(args[2]);
    const auto entries = std::stoull(args[3]);
    Random random(std::stoull(args[4]));
    std::string control;
    char area[16];
    for (std::uint64_t a = 1; a <= areas; ++a) {
      std::snprintf(area, sizeof area, "A%05llu", static_cast<unsigned long long>(a));
      control += std::string("c:\\bbs\\") + area + "\\\r\n";
      std::vector<std::uint64_t> names(entries);
      for (std::uint64_t i = 0; i < entries; ++i)
        names[i] = a * entries + i;
      write_file(folder / "bbs" / area / "files.bbs", listing(names, random, true));
    }
    write_file(folder / "opus" / "kestrune.ctl", control);
    return 0;
  }
  std::fprintf(stderr,
               "usage: make_workload listing distinct|equal|halfdup ENTRIES SEED FILE\n"
               "       make_workload board FOLDER AREAS ENTRIES SEED\n");
  return 2;
}
