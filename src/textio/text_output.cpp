#include "textio/text_output.h"

#include <algorithm>

#include "textio/device_fault.h"
#include "textio/run_error.h"
#include "textio/runtime.h"

namespace kestrune {

namespace {

// Frees the channel and closes its file, ignoring how the close goes.
void drop_channel(Runtime& rt, TextChannel& channel) {
  rt.channels.remove(channel.number);
}

// Writes the transfer block to the file, cutting the old contents first. A refused
// cut or write keeps its mark and its bytes, so that a later write-out (the close at
// the end of the run) neither leaves old bytes behind nor loses new ones.
void write_out(Runtime& rt, TextChannel& channel) {
  if (channel.pending_truncation) {
    const auto cut = rt.platform.write(channel.file.get(), {});
    if (!cut.ok()) raise_for_refused_transfer(cut.status);
    channel.pending_truncation = false;
  }
  if (channel.fill == 0) return;
  const std::span<const std::uint8_t> bytes(channel.block.data(), channel.fill);
  const auto written = rt.platform.write(channel.file.get(), bytes);
  if (!written.ok()) {
    const auto done = static_cast<std::ptrdiff_t>(std::min(written.value, bytes.size()));
    std::copy(channel.block.begin() + done,
              channel.block.begin() + static_cast<std::ptrdiff_t>(channel.fill),
              channel.block.begin());
    channel.fill -= static_cast<std::size_t>(done);
    raise_for_refused_transfer(written.status);
  }
  channel.fill = 0;
  if (written.value < bytes.size()) {
    drop_channel(rt, channel);
    raise_run_error(err::kDiskFull);
  }
}

// Appends the bytes to the transfer block; a full block is written out when a
// further byte comes.
void append(Runtime& rt, TextChannel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    if (channel.fill == channel.block.size()) write_out(rt, channel);
    const std::size_t n = std::min(channel.block.size() - channel.fill, bytes.size());
    std::copy_n(bytes.begin(), n,
                channel.block.begin() + static_cast<std::ptrdiff_t>(channel.fill));
    channel.fill += n;
    bytes.remove_prefix(n);
  }
}

// Opening and creating share one table; an unknown failure is taken for a lack of handles.
[[noreturn]] void raise_for_open(const PlatformStatus& status) {
  raise_if_device_fault(status);
  switch (status.kind) {
    case FailureKind::PathNotFound:
      raise_run_error(err::kPathNotFound);
    case FailureKind::AccessDenied:
      raise_run_error(err::kPathFileAccessError);
    case FailureKind::FileNotFound:
      raise_run_error(err::kFileNotFound);
    default:
      raise_run_error(err::kTooManyFiles);
  }
}

}  // namespace

FileHandle open_file_for_output(Platform& platform, std::string_view full_name) {
  const auto opened = platform.open_file(full_name, OpenAccess::WriteOnly);
  if (opened.ok()) return opened.value;
  if (opened.status.kind != FailureKind::FileNotFound || opened.status.fault != DeviceFault::None) {
    raise_for_open(opened.status);
  }
  const auto created = platform.create_file(full_name);
  if (!created.ok()) raise_for_open(created.status);
  platform.close(created.value);
  const auto reopened = platform.open_file(full_name, OpenAccess::WriteOnly);
  if (!reopened.ok()) raise_for_open(reopened.status);
  return reopened.value;
}

void close_output_channel(Runtime& rt, TextChannel& channel) {
  // A "Disk full" write-out has freed the channel already: know it by its number.
  const int number = channel.number;
  try {
    write_out(rt, channel);
  } catch (const RunError&) {
    if (rt.channels.find(number) != nullptr) rt.channels.remove(number);
    throw;
  }
  const auto end = rt.platform.seek_to_end(channel.file.get());
  if (!end.ok()) {
    raise_if_device_fault(end.status);
    raise_run_error(err::kBadRecordNumber);  // the channel stays open
  }
  const FileHandle handle = channel.file.release();
  drop_channel(rt, channel);
  const PlatformStatus closed = rt.platform.close(handle);
  if (!closed.ok()) raise_for_refused_transfer(closed);
}

void select_output(Runtime& rt, int number) {
  const TextChannel* channel = rt.channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::Output) raise_run_error(err::kBadFileMode);
  rt.selected = number;
}

void write_text(Runtime& rt, std::string_view text, bool line_end) {
  if (rt.selected == 0) {
    rt.console.write_text(text, line_end);
    return;
  }
  TextChannel* channel = rt.channels.find(rt.selected);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  append(rt, *channel, text);
  if (line_end) {
    append(rt, *channel, "\r\n");
    rt.selected = 0;
  }
}

}  // namespace kestrune
