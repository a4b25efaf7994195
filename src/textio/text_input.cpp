/*
 * Reads lines and items from input channels byte by byte, on top of a block buffer. next_byte
 * refills the block and notices the end of the text; read_line, read_item and end_of_file take
 * bytes from it and may hand the last one back with push_back. Gathered enforces the length limit
 * while bytes collect. The channel's position, fill and at_end carry the state from one call to
 * the next.
 */
#include "textio/text_input.h"

#include <new>

#include "textio/device_fault.h"
#include "textio/run_error.h"
#include "textio/runtime.h"

namespace kestrune {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kComma = 44;
constexpr std::uint8_t kQuote = 34;

// The channel a read works on; 52 when not open, `output_error` when open for output.
TextChannel& input_channel(Runtime& rt, int number, std::uint16_t output_error) {
  TextChannel* channel = rt.channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::Input) raise_run_error(output_error);
  return *channel;
}

// Collects the bytes of one read, within the length limit.
class Gathered {
 public:
  void add(std::uint8_t byte) {
    if (bytes_.size() >= kMaxReadLength) raise_run_error(err::kIllegalFunctionCall);
    try {
      bytes_.push_back(static_cast<char>(byte));
    } catch (const std::bad_alloc&) {
      raise_run_error(err::kOutOfStringSpace);
    }
  }
  // Takes the bytes of the transfer block from its position on that need no rule of
  // their own, all at once; consumes exactly what the byte-by-byte rule would.
  void add_plain_run(TextChannel& channel) {
    const std::uint8_t* begin = channel.block.data() + channel.position;
    const std::uint8_t* end = channel.block.data() + channel.fill;
    const std::uint8_t* p = begin;
    // Stops at the bytes the caller must judge itself: CR, LF, NUL and Ctrl-Z. The run also ends
    // with the block; next_byte then refills it.
    while (p < end && *p != kCr && *p != kLf && *p != kNul && *p != kCtrlZ)
      ++p;
    const auto n = static_cast<std::size_t>(p - begin);
    const std::size_t room = kMaxReadLength - bytes_.size();
    if (n > room) {
      // Byte by byte, the one that breaks the limit would have been consumed too. With 32760 bytes
      // held and 10 plain ones waiting, room is 6 and the position moves on by 7.
      channel.position += room + 1;
      raise_run_error(err::kIllegalFunctionCall);
    }
    try {
      bytes_.append(reinterpret_cast<const char*>(begin), n);
    } catch (const std::bad_alloc&) {
      raise_run_error(err::kOutOfStringSpace);
    }
    channel.position += n;
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// After a CR that ends a line or item: an LF directly after it goes with it.
void consume_lf_after_cr(Runtime& rt, TextChannel& channel) {
  const auto next = next_byte(rt, channel);
  if (next && *next != kLf) push_back(channel);
}

}  // namespace

FileHandle open_file_for_input(Platform& platform, std::string_view full_name) {
  const auto opened = platform.open_file(full_name, OpenAccess::ReadOnly);
  if (opened.ok()) return opened.value;
  raise_if_device_fault(opened.status);
  switch (opened.status.kind) {
    case FailureKind::PathNotFound:
      raise_run_error(err::kPathNotFound);
    case FailureKind::AccessDenied:
      raise_run_error(err::kPathFileAccessError);
    default:
      raise_run_error(err::kFileNotFound);
  }
}

void close_input_channel(Runtime& rt, TextChannel& channel) {
  // The handle is taken out before the channel is removed, so that the close happens here and its
  // status can be reported. A refused close therefore leaves the channel free.
  const FileHandle handle = channel.file.release();
  rt.channels.remove(channel.number);
  const PlatformStatus closed = rt.platform.close(handle);
  if (!closed.ok()) raise_for_refused_transfer(closed);
}

std::optional<std::uint8_t> next_byte(Runtime& rt, TextChannel& channel) {
  if (channel.at_end) return std::nullopt;
  if (channel.position >= channel.fill) {
    const auto got = rt.platform.read(channel.file.get(), channel.block);
    if (!got.ok()) raise_for_refused_transfer(got.status);
    channel.fill = got.value;
    channel.position = 0;
    // An empty read marks the end for good: later calls return at the top without asking the
    // platform again.
    if (got.value == 0) {
      channel.at_end = true;
      return std::nullopt;
    }
  }
  const std::uint8_t byte = channel.block[channel.position++];
  if (byte == kCtrlZ) {
    // Ctrl-Z stays unconsumed in the block, and at_end hides it and whatever follows it.
    --channel.position;
    channel.at_end = true;
    return std::nullopt;
  }
  return byte;
}

int end_of_file(Runtime& rt, int number) {
  TextChannel& channel = input_channel(rt, number, err::kBadFileMode);
  if (channel.at_end || !next_byte(rt, channel)) return -1;
  // The test must not use up text. Stepping back is possible because next_byte has just moved the
  // position past a byte of the current block.
  push_back(channel);
  return 0;
}

void read_line(Runtime& rt, int number, std::string& target) {
  TextChannel& channel = input_channel(rt, number, err::kInputPastEnd);
  auto byte = next_byte(rt, channel);
  if (!byte) raise_run_error(err::kInputPastEnd);
  Gathered line;
  bool after_lf = false;
  for (; byte; byte = next_byte(rt, channel)) {
    // A CR directly after an LF does not end the line but is kept as text. NUL bytes are dropped
    // and leave after_lf as it was, so LF, NUL, CR counts as LF, CR.
    if (*byte == kCr && !after_lf) {
      consume_lf_after_cr(rt, channel);
      break;
    }
    if (*byte != kNul) {
      line.add(*byte);
      after_lf = *byte == kLf;
    }
    // Skipped after an LF because the run does not clear after_lf: in LF, x, CR it would swallow
    // the x, and the CR would wrongly count as following the LF.
    if (!after_lf) line.add_plain_run(channel);
  }
  // The target changes only here, so a read that raises leaves it as it was, though the bytes read
  // are gone.
  target.swap(line.bytes());
}

void read_item(Runtime& rt, int number, std::string& target) {
  TextChannel& channel = input_channel(rt, number, err::kInputPastEnd);
  auto byte = next_byte(rt, channel);
  while (byte && *byte == kSpace)
    byte = next_byte(rt, channel);
  if (!byte) raise_run_error(err::kInputPastEnd);

  Gathered item;
  std::string value;
  if (*byte == kQuote) {
    item.add(kQuote);  // the opening quote counts towards the limit
    // Inside the quotes commas, CR and LF are ordinary text. Without a closing quote the item runs
    // to the end of the text.
    for (byte = next_byte(rt, channel); byte && *byte != kQuote; byte = next_byte(rt, channel)) {
      if (*byte != kNul) item.add(*byte);
    }
    if (byte) {  // after the closing quote: spaces, then what closes the item
      do {
        byte = next_byte(rt, channel);
      } while (byte && *byte == kSpace);
      if (byte && *byte == kCr) {
        consume_lf_after_cr(rt, channel);
      } else if (byte && *byte != kComma) {
        // Any other byte starts the next item: "AB" CD gives AB now, and the next read begins at
        // C.
        push_back(channel);
      }
    }
    value = item.bytes().substr(1);
  } else {
    bool after_lf = false;
    for (; byte; byte = next_byte(rt, channel)) {
      if (*byte == kComma) break;
      if (*byte == kCr && !after_lf) {
        consume_lf_after_cr(rt, channel);
        break;
      }
      if (*byte == kNul) continue;
      after_lf = *byte == kLf;
      // LF and a CR after it vanish from an unquoted item without ending it: AB, LF, CR, CD and a
      // comma give ABCD.
      if (*byte != kLf && *byte != kCr) item.add(*byte);
    }
    std::string_view rest = item.bytes();
    while (!rest.empty() && (rest.front() == kSpace || rest.front() == kTab))
      rest.remove_prefix(1);
    // A quote gets here when something other than spaces, such as a tab, came before it. Commas
    // have already split the item by then: a tab followed by "A,B" gives A and leaves B" for the
    // next read.
    if (!rest.empty() && rest.front() == kQuote) {
      rest.remove_prefix(1);
      rest = rest.substr(0, rest.find(static_cast<char>(kQuote)));
    } else {
      while (!rest.empty() && rest.back() == kSpace)
        rest.remove_suffix(1);
    }
    value = rest;
  }
  target.swap(value);
}

}  // namespace kestrune
