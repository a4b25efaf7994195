#include "order/entry_table.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/bytes.h"

namespace kestrune {

static_assert(kMaxStringLength <= TextArena::kLongestText);

void EntryTable::start_listing() {
  entries_.clear();
  texts_.clear();
  ordering_ = LargeBlock(memory());
  ordered_ = 0;
}

std::span<std::uint64_t> EntryTable::ordering_room(std::size_t words) {
  // The last room goes back first, so that it may serve this one.
  ordering_ = LargeBlock(memory());
  ordered_ = 0;
  ordering_ = LargeBlock(memory(), words * sizeof(std::uint64_t));
  return {reinterpret_cast<std::uint64_t*>(ordering_.get()), words};
}

void EntryTable::take_order() {
  ordered_ = entries_.size();
  ordering_.shrink(ordered_ * sizeof(std::uint32_t));
}

void EntryTable::keep_texts_in(std::span<const std::uint8_t> lasting) {
  texts_.keep_texts_in(lasting);
  // Real listings have an entry in every 100 bytes or so: room for one in every 32
  // is taken at once, instead of growing the table step by step.
  entries_.reserve(entries_.size() + lasting.size() / 32);
}

void EntryTable::add_entry(std::string_view line) {
  // Entry numbers are 32-bit; a text is never longer than a string.
  if (entries_.size() == std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  entries_.push_back({0, 0, 0});
  try {
    if (const auto place = texts_.place_in(line)) {
      texts_.take_newest(*place);
    } else {
      char* text = texts_.add_text(line.size());
      if (!line.empty()) std::memcpy(text, line.data(), line.size());
    }
    entries_.back() = {texts_.newest(), static_cast<std::uint16_t>(line.size()), 0};
  } catch (...) {
    entries_.pop_back();
    throw;
  }
}

void EntryTable::set_newest_key(std::size_t length) {
  entries_.back().key_length = static_cast<std::uint16_t>(length);
}

void EntryTable::extend_newest(std::string_view line) {
  Entry& entry = entries_.back();
  const std::string_view text = this->text(entries_.size() - 1);
  const std::string_view joined(text.data(), text.size() + 2 + line.size());
  const bool follows = line.data() == text.data() + text.size() + 2 &&
                       texts_.place_in(joined) == entry.text &&
                       joined.substr(text.size(), 2) == "\r\n";
  if (!follows) {
    char* room = texts_.extend_newest(text.size(), 2 + line.size());
    room[0] = '\r';
    room[1] = '\n';
    if (!line.empty()) std::memcpy(room + 2, line.data(), line.size());
    entry.text = texts_.newest();
  }
  entry.length = static_cast<std::uint16_t>(entry.length + 2 + line.size());
}

void EntryTable::drop_entries(const std::vector<bool>& drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i < drop.size() && drop[i]) continue;
    entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

void EntryTable::empty_keys() {
  for (Entry& entry : entries_)
    entry.key_length = 0;
}

}  // namespace kestrune
