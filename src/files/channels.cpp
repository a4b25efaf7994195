/*
 * Opens and closes the numbered channels of a ChannelTable. open_channel tests its arguments in
 * turn, makes a FullPath of the name, gets a handle from the platform and adds a TextChannel that
 * owns it; the opens for input and for output go through it. Closing looks the channel up by
 * number and branches on the mode stored at opening.
 */
#include "files/channels.h"

#include <memory>
#include <new>

#include "errors/failure_table.h"
#include "errors/run_error.h"
#include "files/device_name.h"
#include "files/full_path.h"
#include "files/text_input.h"
#include "files/text_output.h"

namespace kestrune {

// The order of the checks decides which error a call with several faults raises: a wildcard name
// with number 0 raises kBadFileName, because the name is tested before the number.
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
  const std::size_t block_size = record_length == kDefaultRecordLength
                                     ? kTransferBlock
                                     : static_cast<std::size_t>(record_length);

  FileHandle handle = kNoHandle;
  if (mode == kInputMode) {
    handle = open_input_file(platform, path.text);
  } else if (mode == kOutputMode) {
    // This comes before open_output_file, so that a refusal leaves the platform's file unopened.
    // Opening for input makes no such test.
    ensure_not_open(channels, path.text);
    handle = open_output_file(platform, path.text);
  } else {
    raise_run_error(err::kIllegalFunctionCall);
  }
  // From here the handle has an owner: if building or adding the channel fails, the destructor of
  // OwnedFile discards it.
  OwnedFile file(platform, handle);
  try {
    auto channel = std::make_unique<TextChannel>(number, static_cast<ChannelMode>(mode),
                                                 std::move(file), path.text, block_size);
    channel->pending_truncation = channel->mode == ChannelMode::Output;
    channels.add(std::move(channel));
  } catch (const std::bad_alloc&) {
    raise_run_error(err::kOutOfMemory);
  }
}

void open_for_input(ChannelTable& channels, std::string_view name, int number) {
  open_channel(channels, name, number, kDefaultRecordLength, kInputMode);
}

void open_for_output(ChannelTable& channels, std::string_view name, int number) {
  open_channel(channels, name, number, kDefaultRecordLength, kOutputMode);
}

void hold_for_this_run(ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  if (channel == nullptr) raise_run_error(err::kBadFileNameOrNumber);
  const PlatformStatus held = channels.platform().hold_for_run(channel->file.get());
  if (!held.ok()) raise_for(FileOperation::OpenForInput, held);
}

void close_channel(ChannelTable& channels, int number) {
  const TextChannel* channel = channels.find(number);
  // close_input_channel dereferences its own look-up unchecked, so a number that is not open has
  // to stop here.
  if (channel == nullptr) return;
  if (channel->mode == ChannelMode::Output) {
    close_output_channel(channels, number);
  } else {
    close_input_channel(channels, number);
  }
}

void close_channels(ChannelTable& channels, std::initializer_list<int> numbers) {
  // Done before the loop, so that it holds even when a close raises. With 1, 2, 3 listed and 2
  // raising, 3 is already closed and 1 is not reached.
  channels.select(0);
  for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it)
    close_channel(channels, *it);
}

}  // namespace kestrune
