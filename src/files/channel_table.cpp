/*
 * Walks the channel numbers to list the open ones and to refuse a file that is already open.
 */
#include "files/channel_table.h"

#include "errors/run_error.h"

namespace kestrune {

std::vector<int> ChannelTable::open_numbers() const {
  std::vector<int> numbers;
  // Starts at 1, since 0 means that no channel is selected.
  for (int n = 1; n <= kMaxChannel; ++n) {
    if (find(n) != nullptr) numbers.push_back(n);
  }
  return numbers;
}

void ensure_not_open(const ChannelTable& channels, std::string_view full_name) {
  for (const auto& channel : channels.open_numbers()) {
    // find cannot give null for a number just listed as open. The names are compared byte for
    // byte.
    if (channels.find(channel)->full_name == full_name) raise_run_error(err::kFileAlreadyOpen);
  }
}

}  // namespace kestrune
