// Writes the listings of the whole-run benchmark, the same bytes for the same
// arguments on every machine (its own random generator, no library one).
//
//   make_workload listing KIND ENTRIES SEED FILE
//       one listing of ENTRIES entries; KIND is
//         realistic  the shape of listings in the field: about 2 % of the names
//                    repeat one that came before, one header line at the top
//         twice      the same shape with every name twice
//         blank      the realistic listing with each entry followed by as many
//                    blank lines as it has lines: half the lines are blank (entries
//                    with an empty name)
//         sorted     the realistic listing with its entries in order, as a run
//                    leaves it for the next night
//         distinct   every name once, a title block of five header lines (the
//                    shape the earlier measurements used)
//   make_workload board FOLDER AREAS ENTRIES SEED
//       FOLDER/opus/kestrune.ctl naming AREAS areas c:\bbs\Annnnn\, each with a
//       realistic listing of ENTRIES entries
//
// An entry line is about 75 bytes: a name, a date, a size and a description; half
// of the entries are followed by one or two continuation lines (one or two alike),
// about 60 bytes each. 100,000 entries make about 175,000 lines and 10 MB.
#include <algorithm>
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

struct Shape {
  bool title_block = false;  // five header lines at the top; else one
  bool in_order = false;     // the entries in the order of their names
  bool blank_lines = false;  // each entry followed by as many blank lines as it has lines
};

// A listing of entries with the names of these numbers, in a shuffled order.
std::string listing(std::vector<std::uint64_t> names, Random& random, Shape shape) {
  for (std::size_t i = names.size(); i > 1; --i)
    std::swap(names[i - 1], names[random.below(i)]);
  if (shape.in_order) {
    std::stable_sort(names.begin(), names.end(),
                     [](std::uint64_t a, std::uint64_t b) { return name_of(a) < name_of(b); });
  }
  std::string out;
  if (shape.title_block) {
    out += std::string(24, ' ') + "==========================\r\n";
    out += std::string(28, ' ') + "Benchmark file area\r\n";
    out += std::string(24, ' ') + "==========================\r\n";
    out += " Files are checked before they are listed.\r\n \r\n";
  } else {
    out += " Benchmark file area: files are checked before they are listed.\r\n";
  }
  char fields[64];
  for (const std::uint64_t n : names) {
    std::snprintf(fields, sizeof fields, "  %02zu-%02zu-9%zu  %7zu  ", 1 + random.below(12),
                  1 + random.below(28), random.below(10), 1000 + random.below(900000));
    out += name_of(n) + fields + words(random, 3 + random.below(5)) + "\r\n";
    const std::size_t roll = random.below(4);  // none, one or two: 2 : 1 : 1
    const std::size_t more = roll < 2 ? 0 : roll - 1;
    for (std::size_t k = 0; k < more; ++k)
      out += std::string(31, ' ') + words(random, 3 + random.below(4)) + "\r\n";
    if (shape.blank_lines) {
      for (std::size_t k = 0; k <= more; ++k)
        out += "\r\n";
    }
  }
  return out;
}

// The names of a realistic listing: about one in fifty repeats an earlier one.
std::vector<std::uint64_t> realistic_names(std::uint64_t first, std::uint64_t entries,
                                           Random& random) {
  std::vector<std::uint64_t> names(entries);
  for (std::uint64_t i = 0; i < entries; ++i)
    names[i] = i > 0 && random.below(50) == 0 ? names[random.below(i)] : first + i;
  return names;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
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
    std::vector<std::uint64_t> names = realistic_names(0, entries, random);
    Shape shape;
    if (kind == "twice") {
      for (std::uint64_t i = 0; i < entries; ++i)
        names[i] = i / 2;
    } else if (kind == "blank") {
      shape.blank_lines = true;
    } else if (kind == "sorted") {
      shape.in_order = true;
    } else if (kind == "distinct") {
      for (std::uint64_t i = 0; i < entries; ++i)
        names[i] = i;
      shape.title_block = true;
    } else if (kind != "realistic") {
      std::fprintf(stderr, "make_workload: unknown kind %s\n", kind.c_str());
      return 2;
    }
    write_file(args[4], listing(names, random, shape));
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
      write_file(folder / "bbs" / area / "files.bbs",
                 listing(realistic_names(a * entries, entries, random), random, {}));
    }
    write_file(folder / "opus" / "kestrune.ctl", control);
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: make_workload listing realistic|twice|blank|sorted|distinct ENTRIES SEED FILE\n"
      "       make_workload board FOLDER AREAS ENTRIES SEED\n");
  return 2;
}
