// The unified diff: the same hunks as GNU diff -u writes where the change is plain,
// and on texts made at random, a diff that patch turns into the new text exactly.
#include "app/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

// The diff's hunks without its two header lines.
std::string hunks(const std::string& diff) {
  // The header lines are cut because those of GNU diff carry file names and times that can't match
  // the labels given to unified_diff. An empty diff stays empty: find returns npos, adding 1 wraps
  // it to 0, and substr(0) of an empty string is empty.
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line)
    at = diff.find('\n', at) + 1;
  return diff.substr(at);
}

// GNU diff -u's hunks for the two texts.
std::string gnu_hunks(const TempFolder& scratch, const std::string& a, const std::string& b) {
  scratch.write("a", a);
  scratch.write("b", b);
  const std::string out = (scratch.path() / "out").string();
  const std::string command = "cd '" + scratch.path().string() + "' && diff -u a b > out";
  // The exit status is not checked, because diff returns 1 when the texts differ, as they do in
  // each pair compared here.
  std::system(command.c_str());
  return hunks(TempFolder::read_path(out));
}

TEST(UnifiedDiff, WritesTheHunksGnuDiffWrites) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i)
    twenty += "line " + std::to_string(i) + "\r\n";
  std::string changed_twice = twenty;
  changed_twice.replace(changed_twice.find("line 2\r"), 6, "LINE 2");
  changed_twice.replace(changed_twice.find("line 17\r"), 7, "LINE 17");
  std::string changed_near = twenty;
  changed_near.replace(changed_near.find("line 5\r"), 6, "LINE 5");
  changed_near.replace(changed_near.find("line 12\r"), 7, "LINE 12");
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"A\r\nB\r\nC\r\n", "A\r\nC\r\n"},
      {"A\r\nB\r\n", "A\r\nB\r\nC\r\n"},
      {"A\r\nB", "A\r\nB\r\n"},
      {"A\r\nB\r\n", "A\r\nB"},
      {"", "A\r\nB\r\n"},
      {"A\r\n", ""},
      {twenty, changed_twice},  // two hunks
      {twenty, changed_near},   // six lines apart: one hunk
      {"ZIP\r\nARC\r\n", "ARC\r\nZIP\r\n"},
  };
  TempFolder scratch;
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " -> " + b);
    EXPECT_EQ(hunks(unified_diff(a, b, "x", "x")), gnu_hunks(scratch, a, b));
  }
  EXPECT_EQ(unified_diff("same\r\n", "same\r\n", "x", "x"), "");
  // The length 3 is needed because the literal would otherwise end at its NUL byte. A NUL in one
  // of the two texts is enough for the binary message.
  EXPECT_EQ(unified_diff(std::string("a\0b", 3), "ab", "old", "new"),
            "Binary files old and new differ\n");
}

TEST(UnifiedDiff, PatchTurnsTheTextIntoTheNewOneOnTextsMadeAtRandom) {
  // The pool mixes CR LF with a bare line feed and has a CR inside a line, so a diff that splits
  // at anything but the line feed goes wrong.
  const std::vector<std::string> lines = {
      "ARC.EXE  a\r\n", "ZIP.EXE  z\r\n", " head\r\n",  "             more\r\n",
      "\r\n",           "B.ZIP\r\n",      "C.ZIP  c\n", "D\rE\r\n"};
  // The seed is fixed, so a failing n can be met again on the next run.
  std::mt19937 random(3);
  TempFolder scratch;
  for (int n = 0; n < 150; ++n) {
    std::string a, b;
    for (auto k = random() % 30; k > 0; --k)
      a += lines[random() % lines.size()];
    b = a;
    // Up to five edits are made. The loop stops at an empty text because the remainder by b.size()
    // would divide by zero.
    for (auto k = random() % 6; k > 0 && !b.empty(); --k) {
      const std::size_t at = random() % b.size();
      b.insert(b.find('\n', at) == std::string::npos ? b.size() : b.find('\n', at) + 1,
               lines[random() % lines.size()]);
      // The erasure takes 0 to 19 bytes from anywhere, so it can cut a line in two or remove a
      // line end and join neighbours.
      if (random() % 2 == 0) b.erase(random() % b.size(), random() % 20);
    }
    if (random() % 4 == 0) b += "tail without line end";
    SCOPED_TRACE(std::to_string(n));
    const std::string diff = unified_diff(a, b, "f", "f");
    if (a == b) {
      EXPECT_EQ(diff, "");
      continue;
    }
    scratch.write("f", a);
    scratch.write("d", diff);
    // With --binary, patch leaves the CR before a line feed alone; the result is compared byte for
    // byte.
    const std::string command =
        "cd '" + scratch.path().string() + "' && patch --binary --quiet f < d > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << diff;
    EXPECT_EQ(scratch.read("f"), b) << diff;
  }
}

}  // namespace
}  // namespace kestrune
