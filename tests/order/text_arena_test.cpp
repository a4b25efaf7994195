// The texts of a listing's entries: copied ones never move as others come, the newest
// grows in place or is copied whole, and texts in the lasting bytes stay where they lie.
#include "order/text_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kestrune {
namespace {

std::string text_at(const TextArena& arena, TextArena::Place place, std::size_t length) {
  return {arena.at(place), length};
}

TextArena::Place add(TextArena& arena, const std::string& text) {
  std::memcpy(arena.add_text(text.size()), text.data(), text.size());
  return arena.newest();
}

TEST(TextArena, CopiedTextsStayWholeWhereTheyAreAcrossChunks) {
  TextArena arena(heap_memory());
  // Far more than one chunk of 2 MiB, in texts up to the longest.
  std::vector<std::pair<TextArena::Place, std::string>> stored;
  std::vector<const char*> where;
  for (int i = 0; stored.size() < 200; ++i) {
    const std::string text(static_cast<std::size_t>(i * 331 % 65535),
                           static_cast<char>('a' + i % 26));
    stored.emplace_back(add(arena, text), text);
    where.push_back(arena.at(stored.back().first));
  }
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(arena.at(stored[i].first), where[i]) << "text " << i << " moved";
    EXPECT_EQ(text_at(arena, stored[i].first, stored[i].second.size()), stored[i].second);
  }
}

TEST(TextArena, TheNewestGrowsInPlaceOrIsCopiedWhole) {
  TextArena arena(heap_memory());
  const TextArena::Place first = add(arena, "ALPHA");
  // The last text copied grows where it stands.
  std::memcpy(arena.extend_newest(5, 4), ".ZIP", 4);
  EXPECT_EQ(arena.newest(), first);
  EXPECT_EQ(text_at(arena, first, 9), "ALPHA.ZIP");

  // A text that is not the last copied one moves, whole, and the other stays.
  const TextArena::Place second = add(arena, "BETA");
  arena.take_newest(first);
  std::memcpy(arena.extend_newest(9, 6), " entry", 6);
  EXPECT_NE(arena.newest(), first);
  EXPECT_EQ(text_at(arena, arena.newest(), 15), "ALPHA.ZIP entry");
  EXPECT_EQ(text_at(arena, second, 4), "BETA");
}

TEST(TextArena, TextsInTheLastingBytesAreKeptWhereTheyLie) {
  const std::string laid = "HEADER\r\nA.ZIP one\r\nB.ZIP two\r\n";
  TextArena arena(heap_memory());
  arena.keep_texts_in({reinterpret_cast<const std::uint8_t*>(laid.data()), laid.size()});
  const std::string_view inside(laid.data() + 8, 9);
  const auto place = arena.place_in(inside);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(arena.at(*place), laid.data() + 8);
  const std::string elsewhere = "A.ZIP one";
  EXPECT_FALSE(arena.place_in(elsewhere).has_value());
  // A text that runs past the end of the lasting bytes is not in them.
  EXPECT_FALSE(arena.place_in(std::string_view(laid.data() + laid.size() - 2, 4)).has_value());

  arena.clear();
  EXPECT_FALSE(arena.place_in(inside).has_value()) << "forgotten with the listing";
}

}  // namespace
}  // namespace kestrune
