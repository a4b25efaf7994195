// The channel table: the open TextChannels of a run by number, the platform their
// files live on, and the channel that text is written to.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "files/text_channel.h"
#include "platform/platform.h"

namespace kestrune {

class ChannelTable {
 public:
  explicit ChannelTable(Platform& platform) : platform_(platform) {}

  Platform& platform() const { return platform_; }

  TextChannel* find(int number) const {
    return number >= 1 && number <= kMaxChannel ? slots_[static_cast<std::size_t>(number)].get()
                                                : nullptr;
  }
  void add(std::unique_ptr<TextChannel> channel) {
    channel->lf_ends_lines = lf_ends_lines_;
    slots_[static_cast<std::size_t>(channel->number)] = std::move(channel);
  }
  // Frees the number; a file still held is given up without writing anything out.
  void remove(int number) { slots_[static_cast<std::size_t>(number)].reset(); }
  // Numbers of the open channels, ascending.
  std::vector<int> open_numbers() const;

  // The channel that a write to a file goes to; 0 when none is selected.
  int selected() const { return selected_; }
  void select(int number) { selected_ = number; }

  // Every channel opened from now on reads a lone LF as a line end (opt-in, for files
  // written with Unix line ends); by default it is data.
  void set_lf_ends_lines(bool on) { lf_ends_lines_ = on; }

 private:
  Platform& platform_;
  std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1> slots_;
  int selected_ = 0;
  bool lf_ends_lines_ = false;
};

// Raises 55 "File already open" if a disk file of that FullPath is open on a channel.
void ensure_not_open(const ChannelTable& channels, std::string_view full_name);

}  // namespace kestrune
