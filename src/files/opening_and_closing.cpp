/*
 * Manages the life of a channel from opening to closing. open_channel checks the arguments, opens
 * the file by mode, chooses the block size and hands the finished TextChannel to the table, which
 * the other functions then search by number. The handle stays with the channel's OwnedFile until a
 * close releases it.
 */
#include "files/opening_and_closing.h"

#include <memory>
#include <new>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/device_name.h"
#include "files/full_path.h"
#include "files/text_input.h"
#include "files/text_output.h"

namespace kestrune {

void open_channel(ChannelTable& channels, std::string_view name, int number, int record_length,
                  int mode) {
  if (name.empty()) raise_run_error(err::kBadFileNameOrNumber);
  // The host has none of the board's character devices.
  if (device_for_name(name)) raise_run_error(err::kDeviceUnavailable);
  Platform& platform = channels.platform();
  const FullPath path = make_full_path(platform, name);
  if (path.has_wildcard) raise_run_error(err::kBadFileName);
  if (number < 1 || number > kMaxChannel) raise_run_error(err::kBadFileNameOrNumber);
  if (channels.find(number) != nullptr) raise_run_error(err::kFileAlreadyOpen);
  if (record_length == 0 || record_length < -1) raise_run_error(err::kIllegalFunctionCall);
  // A given record length becomes the block size as it is, so 128 means blocks of 128 bytes; only
  // the default may grow below.
  std::size_t block_size = record_length == kDefaultRecordLength
                               ? kTransferBlock
                               : static_cast<std::size_t>(record_length);

  // Tested before the cast, so that channel_mode is one of the two named modes and the else branch
  // below can only mean output.
  if (mode != mode_number(ChannelMode::Input) && mode != mode_number(ChannelMode::Output)) {
    raise_run_error(err::kIllegalFunctionCall);
  }
  const auto channel_mode = static_cast<ChannelMode>(mode);
  FileHandle handle = kNoHandle;
  if (channel_mode == ChannelMode::Input) {
    handle = open_input_file(platform, path.text);
  } else {
    ensure_not_open(channels, path.text);
    handle = open_output_file(platform, path.text);
    // Blocks of 512 reach the file as they would one by one; where the platform takes
    // larger pieces with the same outcome, the block holds as many of them.
    if (record_length == kDefaultRecordLength) {
      // The division keeps whole blocks: a largest write of 1300 gives 2 blocks and a block size
      // of 1024, while anything below 1024 leaves it at 512.
      const std::size_t blocks = platform.largest_write(handle) / kTransferBlock;
      if (blocks > 1) block_size = blocks * kTransferBlock;
    }
  }
  OwnedFile file(platform, handle);
  try {
    // If the allocation fails, the local file still owns the handle; if the constructor throws
    // after moving it, the member does. Either way it is discarded before the error leaves here.
    auto channel =
        std::make_unique<TextChannel>(number, channel_mode, std::move(file), path.text, block_size);
    channel->pending_truncation = channel_mode == ChannelMode::Output;
    channels.add(std::move(channel));
  } catch (const std::bad_alloc&) {
    raise_run_error(err::kOutOfMemory);
  }
}

void open_for_input(ChannelTable& channels, std::string_view name, int number) {
  open_channel(channels, name, number, kDefaultRecordLength, mode_number(ChannelMode::Input));
}

void open_for_output(ChannelTable& channels, std::string_view name, int number) {
  open_channel(channels, name, number, kDefaultRecordLength, mode_number(ChannelMode::Output));
}

void hold_for_this_run(ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  // get() only lends the handle, so the channel still owns it. A refusal is reported as a failed
  // open for input.
  raise_if_failed(FileOperation::OpenForInput,
                  channels.platform().hold_for_run(channel->file.get()));
}

void close_channel(ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  // Needed before the branch, since close_input_channel uses its look-up without a null test.
  if (channel == nullptr) return;
  if (channel->mode == ChannelMode::Output) {
    close_output_channel(channels, number);
  } else {
    close_input_channel(channels, number);
  }
}

void close_channels(ChannelTable& channels, std::initializer_list<int> numbers) {
  // The selection goes first, so it is cleared even if a close raises and ends the loop early.
  channels.select(0);
  for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it)
    close_channel(channels, *it);
}

}  // namespace kestrune
