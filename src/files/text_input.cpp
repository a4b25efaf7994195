#include "files/text_input.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/text_output.h"
#include "platform/bytes.h"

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

// How many bytes from `begin` on are none of CR, LF, Ctrl-Z and NUL. The scan
// stops at the NUL after the bytes read into the block, or in the zeros after a view
// of the file; it may look at up to kScanSlack - 1 bytes past them, which the block
// and the view have room for. A view's count may go past its end: callers stop there.
std::size_t plain_run(const char* begin) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8('\x1a');
  const __m128i nul = _mm_setzero_si128();
  for (std::size_t n = 0;; n += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + n));
    // All four are below 27: sixteen bytes without any such byte are passed at once.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, ctrl_z), bytes);
    if (_mm_movemask_epi8(low) == 0) continue;
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, ctrl_z), _mm_cmpeq_epi8(bytes, nul)));
    const int mask = _mm_movemask_epi8(special);
    if (mask != 0) return n + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  return std::strcspn(begin, "\r\n\x1a");
#endif
}

// Collects the bytes of one read, within the length limit, in a buffer that keeps its
// memory from one read to the next.
class Gathered {
 public:
  explicit Gathered(std::string& buffer) : bytes_(buffer) { bytes_.clear(); }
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
    if (channel.position >= channel.fill) return;
    const char* begin = reinterpret_cast<const char*>(channel.bytes + channel.position);
    const std::size_t n = std::min(plain_run(begin), channel.fill - channel.position);
    const std::size_t room = kMaxReadLength - bytes_.size();
    if (n > room) {
      channel.position += room + 1;
      raise_run_error(err::kIllegalFunctionCall);
    }
    try {
      bytes_.append(begin, n);
    } catch (const std::bad_alloc&) {
      raise_run_error(err::kOutOfStringSpace);
    }
    channel.position += n;
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string& bytes_;
};

// After a CR that ends a line or item: an LF directly after it goes with it.
void consume_lf_after_cr(TextChannel& channel) {
  const auto next = next_byte(channel);
  if (next && *next != kLf) unread_byte(channel);
}

}  // namespace

TextChannel& input_channel(const ChannelTable& channels, int number, std::uint16_t output_error) {
  TextChannel* channel = channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::Input) raise_run_error(output_error);
  return *channel;
}

FileHandle open_input_file(Platform& platform, std::string_view full_name) {
  const auto opened = platform.open_file(full_name, OpenAccess::ReadOnly);
  // The listing renamed to this name was taken away by another program since: the area
  // is handled again, as for a listing that changed.
  if (opened.status.changed_meanwhile) throw ReplacedFileChanged{};
  return raise_if_failed(FileOperation::OpenForInput, opened);
}

void close_input_channel(ChannelTable& channels, int number) {
  TextChannel& channel = *channels.find(number);
  Platform& platform = channel.file.platform();
  const FileHandle handle = channel.file.release();
  channels.remove(number);
  raise_if_failed(FileOperation::Transfer, platform.close(handle));
}

bool changed_since_opened(const ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  return channel != nullptr && channel->file.platform().changed_since_opened(channel->file.get());
}

void want_view(TextChannel& channel) {
  channel.view_wanted = channel.fill == 0 && !channel.at_end;
}

std::span<const std::uint8_t> viewed_bytes(const TextChannel& channel) {
  if (channel.bytes == channel.block.data()) return {};
  return {channel.bytes, channel.fill};
}

// Takes the next bytes of the file into the channel: its view, the first time where
// one is wanted and the platform gives it, else a block read.
void refill(TextChannel& channel) {
  Platform& platform = channel.file.platform();
  if (std::exchange(channel.view_wanted, false)) {
    const auto view =
        raise_if_failed(FileOperation::Transfer, platform.view_rest(channel.file.get()));
    if (!view.empty()) {
      channel.bytes = view.data();
      channel.fill = view.size();
      channel.position = 0;
      return;
    }
  }
  const std::span<std::uint8_t> into(channel.block.data(), channel.block_size);
  channel.fill = raise_if_failed(FileOperation::Transfer, platform.read(channel.file.get(), into));
  channel.bytes = channel.block.data();
  channel.block[channel.fill] = kNul;
  channel.position = 0;
}

std::optional<std::uint8_t> next_byte(TextChannel& channel) {
  if (channel.at_end) return std::nullopt;
  if (channel.position >= channel.fill) {
    refill(channel);
    if (channel.fill == 0) {
      channel.at_end = true;
      return std::nullopt;
    }
  }
  const std::uint8_t byte = channel.bytes[channel.position++];
  if (byte == kCtrlZ) {
    --channel.position;
    channel.at_end = true;
    return std::nullopt;
  }
  return byte;
}

bool end_of_file(const ChannelTable& channels, int number) {
  return end_of_file(input_channel(channels, number, err::kBadFileMode));
}

bool end_of_file(TextChannel& channel) {
  if (channel.at_end || !next_byte(channel)) return true;
  unread_byte(channel);
  return false;
}

void read_line(const ChannelTable& channels, int number, std::string& target) {
  read_line(input_channel(channels, number, err::kInputPastEnd), target);
}

void read_line(TextChannel& channel, std::string& target) {
  const std::string_view line = read_line_in_place(channel, target);
  if (line.data() == target.data()) return;
  try {
    target.assign(line);
  } catch (const std::bad_alloc&) {
    raise_run_error(err::kOutOfStringSpace);
  }
}

std::string_view read_line_in_place(TextChannel& channel, std::string& spare) {
  // Most lines lie whole in the block and end in CR LF with no byte of a rule of
  // its own before: such a line is taken where it is.
  if (!channel.at_end && channel.position < channel.fill) {
    const char* begin = reinterpret_cast<const char*>(channel.bytes + channel.position);
    const std::size_t n = plain_run(begin);
    const std::size_t end = channel.position + n;
    if (end + 1 < channel.fill && channel.bytes[end] == kCr && channel.bytes[end + 1] == kLf &&
        n <= kMaxReadLength) {
      channel.position = end + 2;
      ++channel.lines_read;
      return {begin, n};
    }
  }
  auto byte = next_byte(channel);
  if (!byte) raise_run_error(err::kInputPastEnd);
  Gathered line(channel.line);
  bool after_lf = false;
  for (; byte; byte = next_byte(channel)) {
    if (*byte == kCr && !after_lf) {
      consume_lf_after_cr(channel);
      break;
    }
    if (*byte == kLf) {
      if (channel.lf_ends_lines) break;
      channel.kept_lone_lf = true;  // every LF kept has a lone one at the head of its run
      if (channel.lone_lfs++ == 0) channel.first_lone_lf_line = channel.lines_read + 1;
    }
    // The bytes are taken one at a time: a NUL is dropped, and a CR after it ends the
    // line even where an LF came before the NUL.
    if (*byte != kNul) line.add(*byte);
    after_lf = *byte == kLf;
    if (!after_lf) line.add_plain_run(channel);
  }
  spare.swap(line.bytes());
  ++channel.lines_read;
  return spare;
}

void read_item(const ChannelTable& channels, int number, std::string& target) {
  TextChannel& channel = input_channel(channels, number, err::kInputPastEnd);
  auto byte = next_byte(channel);
  while (byte && *byte == kSpace)
    byte = next_byte(channel);
  if (!byte) raise_run_error(err::kInputPastEnd);

  Gathered item(channel.line);
  std::string value;
  if (*byte == kQuote) {
    item.add(kQuote);  // the opening quote counts towards the limit
    for (byte = next_byte(channel); byte && *byte != kQuote; byte = next_byte(channel)) {
      if (*byte != kNul) item.add(*byte);
    }
    if (byte) {  // after the closing quote: spaces, then what closes the item
      do {
        byte = next_byte(channel);
      } while (byte && *byte == kSpace);
      if (byte && *byte == kCr) {
        consume_lf_after_cr(channel);
      } else if (byte && *byte != kComma && !(*byte == kLf && channel.lf_ends_lines)) {
        unread_byte(channel);
      }
    }
    value = item.bytes().substr(1);
  } else {
    bool after_lf = false;
    for (; byte; byte = next_byte(channel)) {
      if (*byte == kComma || (*byte == kLf && channel.lf_ends_lines)) break;
      if (*byte == kCr && !after_lf) {
        consume_lf_after_cr(channel);
        break;
      }
      after_lf = *byte == kLf;  // a NUL between an LF and a CR lets the CR end the item
      if (*byte != kLf && *byte != kCr && *byte != kNul) item.add(*byte);
    }
    std::string_view rest = item.bytes();
    while (!rest.empty() && (rest.front() == kSpace || rest.front() == kTab))
      rest.remove_prefix(1);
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
