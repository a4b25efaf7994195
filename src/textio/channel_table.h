// TextChannels: the numbered open files of a run, and opening and closing them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "textio/full_path.h"
#include "textio/platform.h"

namespace kestrune {

struct Runtime;

inline constexpr std::size_t kTransferBlock = 512;
inline constexpr int kMaxChannel = 255;

enum class ChannelMode : std::uint8_t { Input = 1, Output = 2 };

// A platform file handle that is closed when its owner goes away without closing it.
class OwnedFile {
 public:
  OwnedFile(Platform& platform, FileHandle handle) : platform_(&platform), handle_(handle) {}
  OwnedFile(OwnedFile&& other) noexcept : platform_(other.platform_), handle_(other.release()) {}
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  OwnedFile& operator=(OwnedFile&&) = delete;
  ~OwnedFile() {
    if (handle_ != kNoHandle) platform_->close(handle_);
  }
  FileHandle get() const { return handle_; }
  // Hands the handle over to an explicit close.
  FileHandle release() {
    const FileHandle h = handle_;
    handle_ = kNoHandle;
    return h;
  }

 private:
  Platform* platform_;
  FileHandle handle_;
};

struct TextChannel {
  TextChannel(int n, ChannelMode m, OwnedFile&& f, std::string full, std::size_t block_size)
      : number(n), mode(m), file(std::move(f)), full_name(std::move(full)), block(block_size) {}

  int number;
  ChannelMode mode;
  OwnedFile file;
  std::string full_name;            // the FullPath text it was opened under
  std::vector<std::uint8_t> block;  // the transfer block
  std::size_t fill = 0;
  std::size_t position = 0;         // input: next byte to deliver
  bool at_end = false;              // input: the end of the text was met
  bool pending_truncation = false;  // output: old contents go at the first write-out
};

class ChannelTable {
 public:
  TextChannel* find(int number) const {
    return number >= 1 && number <= kMaxChannel ? slots_[static_cast<std::size_t>(number)].get()
                                                : nullptr;
  }
  void add(std::unique_ptr<TextChannel> channel) {
    slots_[static_cast<std::size_t>(channel->number)] = std::move(channel);
  }
  void remove(int number) { slots_[static_cast<std::size_t>(number)].reset(); }
  // Numbers of the open channels, ascending.
  std::vector<int> open_numbers() const;

 private:
  std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1> slots_;
};

void open_channel(Runtime& rt, std::string_view name, int number, int record_length, int mode);

// Closes the listed channels from the last to the first; numbers not open are passed over.
void close_channels(Runtime& rt, std::initializer_list<int> numbers);
void close_channel(Runtime& rt, int number);

// Raises 55 "File already open" if a disk file of that FullPath is open on a channel.
void ensure_not_open(const Runtime& rt, std::string_view full_name);

}  // namespace kestrune
