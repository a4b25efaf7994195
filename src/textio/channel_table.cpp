/*
 * Opens and closes the numbered channels of a run. open_channel checks its arguments before it
 * opens the file, then puts a TextChannel in the table slot of its number. Closing looks the
 * channel up there and goes by its mode.
 */
#include "textio/channel_table.h"

#include <new>

#include "textio/device_name.h"
#include "textio/run_error.h"
#include "textio/runtime.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace kestrune {

std::vector<int> ChannelTable::open_numbers() const {
  std::vector<int> numbers;
  for (int n = 1; n <= kMaxChannel; ++n) {
    if (find(n) != nullptr) numbers.push_back(n);
  }
  return numbers;
}

void open_channel(Runtime& rt, std::string_view name, int number, int record_length, int mode) {
  if (name.empty()) raise_run_error(err::kBadFileNameOrNumber);
  // The host has none of the board's character devices.
  if (device_for_name(name)) raise_run_error(err::kDeviceUnavailable);
  const FullPath path = make_full_path(rt.platform, name);
  if (path.has_wildcard) raise_run_error(err::kBadFileName);
  if (number < 1 || number > kMaxChannel) raise_run_error(err::kBadFileNameOrNumber);
  if (rt.channels.find(number) != nullptr) raise_run_error(err::kFileAlreadyOpen);
  // Only -1 and positive lengths pass, so the cast below never meets a negative number: -1 gives a
  // block of 512 bytes, 128 one of 128.
  if (record_length == 0 || record_length < -1) raise_run_error(err::kIllegalFunctionCall);
  const std::size_t block_size =
      record_length == -1 ? kTransferBlock : static_cast<std::size_t>(record_length);

  FileHandle handle = kNoHandle;
  if (mode == static_cast<int>(ChannelMode::Input)) {
    handle = open_file_for_input(rt.platform, path.text);
  } else if (mode == static_cast<int>(ChannelMode::Output)) {
    // Output is refused while any channel has the file open; input skips this check, so two
    // channels may read one file.
    ensure_not_open(rt, path.text);
    handle = open_file_for_output(rt.platform, path.text);
  } else {
    raise_run_error(err::kIllegalFunctionCall);
  }
  // From here the handle has an owner, so if an allocation below fails, the file is closed on the
  // way out.
  OwnedFile file(rt.platform, handle);
  try {
    auto channel = std::make_unique<TextChannel>(number, static_cast<ChannelMode>(mode),
                                                 std::move(file), path.text, block_size);
    channel->pending_truncation = channel->mode == ChannelMode::Output;
    rt.channels.add(std::move(channel));
  } catch (const std::bad_alloc&) {
    raise_run_error(err::kOutOfMemory);
  }
}

void close_channel(Runtime& rt, int number) {
  TextChannel* channel = rt.channels.find(number);
  if (channel == nullptr) return;
  if (channel->mode == ChannelMode::Output) {
    close_output_channel(rt, *channel);
  } else {
    close_input_channel(rt, *channel);
  }
}

void close_channels(Runtime& rt, std::initializer_list<int> numbers) {
  // The selection is cleared first, even for an empty list; then {1, 2, 3} closes 3, 2, 1.
  rt.selected = 0;
  for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it)
    close_channel(rt, *it);
}

void ensure_not_open(const Runtime& rt, std::string_view full_name) {
  for (int n : rt.channels.open_numbers()) {
    if (rt.channels.find(n)->full_name == full_name) raise_run_error(err::kFileAlreadyOpen);
  }
}

}  // namespace kestrune
