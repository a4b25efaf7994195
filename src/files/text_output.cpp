#include "files/text_output.h"

#include <algorithm>
#include <cstring>

#include "errors/failure_table.h"
#include "errors/run_error.h"

namespace kestrune {

namespace {

// What a write-out came to: all of the block written, or a full disk (and what the
// platform knows of why: no space, a file-size limit).
struct WrittenOut {
  bool complete = true;
  RefusalCause why_short = RefusalCause::None;
};

// Writes the transfer block to the file, cutting the old contents first. Not
// complete when the disk is full: the file took fewer bytes than given, and the rest
// of the block is lost. A refused cut or write keeps its mark and its bytes, so that
// a later write-out (the close at the end of the run) neither leaves old bytes
// behind nor loses new ones.
WrittenOut write_out(TextChannel& channel) {
  Platform& platform = channel.file.platform();
  if (channel.pending_truncation) {
    raise_if_failed(FileOperation::Transfer, platform.write(channel.file.get(), {}));
    channel.pending_truncation = false;
  }
  if (channel.fill == 0) return {};
  const std::span<const std::uint8_t> bytes(channel.block.data(), channel.fill);
  const auto written = platform.write(channel.file.get(), bytes);
  if (!written.ok()) {
    const auto done = static_cast<std::ptrdiff_t>(std::min(written.value, bytes.size()));
    std::copy(channel.block.begin() + done,
              channel.block.begin() + static_cast<std::ptrdiff_t>(channel.fill),
              channel.block.begin());
    channel.fill -= static_cast<std::size_t>(done);
    raise_for(FileOperation::Transfer, written.status);
  }
  channel.fill = 0;
  if (written.value == bytes.size()) return {};
  return {false, written.status.cause};
}

// A full disk closes the channel at once; its number is freed before the error.
[[noreturn]] void drop_for_disk_full(ChannelTable& channels, int number, RefusalCause why) {
  channels.remove(number);
  throw RunError{err::kDiskFull, Address::None, why};
}

// Appends the bytes to the transfer block; a full block is written out when a
// further byte comes.
void append(ChannelTable& channels, TextChannel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    if (channel.fill == channel.block_size) {
      const WrittenOut out = write_out(channel);
      if (!out.complete) drop_for_disk_full(channels, channel.number, out.why_short);
    }
    const std::size_t n = std::min(channel.block_size - channel.fill, bytes.size());
    std::memcpy(channel.block.data() + channel.fill, bytes.data(), n);
    channel.fill += n;
    bytes.remove_prefix(n);
  }
}

}  // namespace

FileHandle open_output_file(Platform& platform, std::string_view full_name) {
  const auto opened = platform.open_file(full_name, OpenAccess::WriteOnly);
  if (opened.ok()) return opened.value;
  if (opened.status.kind != FailureKind::FileNotFound || opened.status.fault != DeviceFault::None) {
    raise_for(FileOperation::OpenForOutput, opened.status);
  }
  // The new file is written under the handle of its creation: closed and opened
  // again, it would stand empty under its name until the listing is complete.
  return raise_if_failed(FileOperation::OpenForOutput, platform.create_file(full_name));
}

void close_output_channel(ChannelTable& channels, int number) {
  TextChannel& channel = *channels.find(number);
  WrittenOut out;
  try {
    out = write_out(channel);
  } catch (const RunError&) {
    channels.remove(number);  // a refused write during a close frees the channel
    throw;
  }
  if (!out.complete) drop_for_disk_full(channels, number, out.why_short);
  Platform& platform = channel.file.platform();
  // A failure here leaves the channel open.
  raise_if_failed(FileOperation::SeekToEnd, platform.seek_to_end(channel.file.get()));
  const FileHandle handle = channel.file.release();
  channels.remove(number);
  const PlatformStatus closed = platform.close(handle);
  if (closed.changed_meanwhile) throw ReplacedFileChanged{};
  raise_if_failed(FileOperation::Transfer, closed);
}

void select_output(ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::Output) raise_run_error(err::kBadFileMode);
  channels.select(number);
}

void expect_slow_gathering(const ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  if (channel != nullptr && channel->mode == ChannelMode::Output) {
    channel->file.platform().expect_slow_gathering(channel->file.get());
  }
}

void write_to_selected(ChannelTable& channels, std::string_view text, bool line_end) {
  TextChannel* channel = channels.find(channels.selected());
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  // Most lines fit in the block with their line end: no write-out comes between.
  if (line_end && channel->block_size - channel->fill >= text.size() + 2) {
    std::uint8_t* at = channel->block.data() + channel->fill;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    channel->fill += text.size() + 2;
    channels.select(0);
    return;
  }
  append(channels, *channel, text);
  if (line_end) {
    append(channels, *channel, "\r\n");
    channels.select(0);
  }
}

}  // namespace kestrune
