/*
 * Tells which other process holds a flock lock on an open file, by searching the kernel's table in
 * /proc/locks. The file's device and inode, taken with fstat, are matched against each FLOCK line,
 * and the process number of the first match leads to the program's name under /proc. Where nothing
 * matches or the table cannot be read, the holder comes back as it was constructed.
 */
#include "host/lock_holders.h"

#include <sys/sysmacros.h>

#include <charconv>
#include <string>
#include <string_view>

namespace kestrune {

namespace {

// The whole of a small file of /proc, or empty.
std::string read_small_file(const HostCalls& calls, const std::string& path) {
  const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string text;
  char block[4096];
  // A failed read ends the loop just as the end of the file does, so the text may be cut short.
  for (ssize_t got; (got = calls.read(fd, block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  calls.close(fd);
  return text;
}

// The next field of a line, separated by spaces, taken off it.
std::string_view next_field(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  // The last field has no space after it: find then gives npos, which is cut to the line's length.
  const std::size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

template <class Number>
bool parse(std::string_view text, Number& into, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into, base);
  // from_chars stops at the first character that does not fit, so "12x" would pass as 12 without
  // the second test.
  return error == std::errc() && end == text.data() + text.size();
}

// Whether "MAJ:MIN:INODE" (the first two in hex) is the file.
bool names_file(std::string_view where, const struct stat& st) {
  const std::size_t first = where.find(':');
  const std::size_t second = where.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  unsigned major_number = 0;
  unsigned minor_number = 0;
  unsigned long long inode = 0;
  // For "08:01:5678" the colons are at 2 and 5, giving major 8, minor 1 and the decimal inode
  // 5678.
  return parse(where.substr(0, first), major_number, 16) &&
         parse(where.substr(first + 1, second - first - 1), minor_number, 16) &&
         parse(where.substr(second + 1), inode) && major_number == major(st.st_dev) &&
         minor_number == minor(st.st_dev) && inode == st.st_ino;
}

}  // namespace

FolderHolder flock_holder_of(const HostCalls& calls, int fd) {
  FolderHolder holder;
  struct stat st {};
  if (calls.fstat(fd, &st) != 0) return holder;
  // Each line: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's has "->".
  const std::string locks = read_small_file(calls, "/proc/locks");
  for (std::size_t start = 0; start < locks.size();) {
    const std::size_t end = std::min(locks.find('\n', start), locks.size());
    std::string_view line(locks.data() + start, end - start);
    start = end + 1;
    next_field(line);  // the number
    // A waiter's line has "->" as its second field, so it is dropped here too.
    if (next_field(line) != "FLOCK") continue;
    next_field(line);  // ADVISORY
    next_field(line);  // WRITE or READ
    int process = 0;
    if (!parse(next_field(line), process) || process == calls.process_id()) continue;
    if (!names_file(next_field(line), st)) continue;
    holder.process = process;
    // The process may have ended since the table was read: its number is then kept with an empty
    // program name.
    std::string program = read_small_file(calls, "/proc/" + std::to_string(process) + "/comm");
    while (!program.empty() && (program.back() == '\n' || program.back() == ' '))
      program.pop_back();
    holder.kestrune = program == "kestrune";
    holder.program = std::move(program);
    return holder;
  }
  return holder;
}

}  // namespace kestrune
