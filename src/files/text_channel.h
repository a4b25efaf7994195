// TextChannel: one numbered open file of the run, with its transfer block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/owned_file.h"

namespace kestrune {

inline constexpr std::size_t kTransferBlock = 512;
inline constexpr int kMaxChannel = 255;
inline constexpr std::size_t kScanSlack = 16;

// The modes of an open channel, numbered as `open_channel` takes them.
enum class ChannelMode : std::uint8_t { Input = 1, Output = 2 };
constexpr int mode_number(ChannelMode mode) {
  return static_cast<int>(mode);
}

struct TextChannel {
  TextChannel(int n, ChannelMode m, OwnedFile&& f, std::string full, std::size_t size)
      : number(n),
        mode(m),
        file(std::move(f)),
        full_name(std::move(full)),
        block(size + kScanSlack),
        block_size(size),
        bytes(block.data()) {}

  int number;
  ChannelMode mode;
  OwnedFile file;
  std::string full_name;  // the FullPath text it was opened under
  // The transfer block, and kScanSlack bytes more: reading puts a NUL after the bytes
  // read, so that a scan for the bytes with a rule of their own stops there, and a
  // scan may look at 16 bytes at a time from any position up to that NUL.
  std::vector<std::uint8_t> block;
  std::size_t block_size;
  // Input: where the bytes being delivered lie, `fill` of them: the transfer block, or
  // the file laid in memory by the platform (`view_wanted`), which stays until the
  // file is closed. Scans stop at `fill` there too, without a NUL after it.
  const std::uint8_t* bytes;
  bool view_wanted = false;  // input: the first bytes are asked for as a view of the file
  std::string line;          // input: the bytes of the line being read, kept for their memory
  std::size_t fill = 0;
  std::size_t position = 0;            // input: next byte to deliver
  bool at_end = false;                 // input: the end of the text was met
  bool pending_truncation = false;     // output: old contents go at the first write-out
  bool lf_ends_lines = false;          // input: a lone LF ends a line too (opt-in)
  bool kept_lone_lf = false;           // input: a line read kept an LF that no CR came before
  std::size_t lone_lfs = 0;            // input: the LFs kept as data, each joining two lines
  std::size_t first_lone_lf_line = 0;  // input: the line (from 1) that kept the first of them
  std::size_t lines_read = 0;          // input: the lines read so far
};

}  // namespace kestrune
