// The entries of one listing, their sort keys and the order they are written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "order/text_arena.h"
#include "order/worker_pool.h"
#include "platform/large_memory.h"

namespace kestrune {

// Entries 0 to count() - 1, in the order they were read. Each text is the entry
// line, then CR LF and each continuation line; its key is the leading run of the
// entry line without space or TAB, so a key is always the start of its text and is
// kept as a length. The table grows with the listing.
class EntryTable {
 public:
  // The table's large memory, and the ordering's, come from `memory`.
  explicit EntryTable(LargeMemory& memory = heap_memory())
      : entries_(LargeAllocator<Entry>(memory)), texts_(memory), ordering_(memory) {}

  // A new listing begins with no entries; the memory of the last one is reused.
  void start_listing();

  std::size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string_view text(std::size_t i) const {
    return {texts_.at(entries_[i].text), entries_[i].length};
  }
  std::string_view key(std::size_t i) const {
    return {texts_.at(entries_[i].text), entries_[i].key_length};
  }

  // Texts that lie in `lasting`, bytes that stay as they are until the listing is
  // written (the file laid in memory), are kept there instead of copied.
  void keep_texts_in(std::span<const std::uint8_t> lasting);
  // A new entry with the line as its text and an empty key. A text is never longer
  // than the longest string.
  void add_entry(std::string_view line);
  // The key of the newest entry: the first `length` bytes of its text.
  void set_newest_key(std::size_t length);
  std::size_t newest_text_size() const { return entries_.back().length; }
  // Appends CR LF and the line to the newest entry's text; where the line follows the
  // text in the lasting bytes after CR LF, the text grows where it lies.
  void extend_newest(std::string_view line);
  void empty_keys();
  // Leaves out entry i where drop[i] (its text with its continuation lines), the
  // others keeping their order. Before the ordering.
  void drop_entries(const std::vector<bool>& drop);

  // Hints that entry i will be needed soon: its record, or (with the record at
  // hand) the start of its text. Texts are written in key order, far apart in
  // memory, so fetching them ahead saves waiting for each.
  void prefetch_entry(std::size_t i) const { __builtin_prefetch(&entries_[i]); }
  void prefetch_text(std::size_t i) const {
    const char* text = texts_.at(entries_[i].text);
    __builtin_prefetch(text);
    __builtin_prefetch(text + 64);
  }

  // The threads that order a large listing: one pool for all the listings of a run.
  WorkerPool& workers() { return workers_; }

  // Memory of `words` 64-bit words for ordering the entries, in place of the last
  // ordering's; the order is then made at its start.
  std::span<std::uint64_t> ordering_room(std::size_t words);
  // The first count() 32-bit numbers of the ordering's room are the order: the
  // rest of the room goes back.
  void take_order();
  // The entry numbers in the order they are written, once ordered.
  std::span<const std::uint32_t> order() const {
    return {reinterpret_cast<const std::uint32_t*>(ordering_.get()), ordered_};
  }

 private:
  // Eight bytes, so that a million entries take 8 MB.
  struct Entry {
    TextArena::Place text;
    std::uint16_t length;
    std::uint16_t key_length;
  };

  LargeMemory& memory() const { return entries_.get_allocator().memory(); }

  LargeVector<Entry> entries_;
  TextArena texts_;
  LargeBlock ordering_;
  std::size_t ordered_ = 0;  // how many entries the order holds
  WorkerPool workers_;
};

}  // namespace kestrune
