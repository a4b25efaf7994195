#include "app/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kestrune {

namespace {

constexpr std::size_t kContext = 3;
// The largest part without lines unique to both sides that is matched line by line
// (cells of the table); a larger one is replaced as a whole.
constexpr std::size_t kLargestTable = 4'000'000;

// Each line with its LF, if it has one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class Op : std::uint8_t { Same, Remove, Add };

// The edit script between two sequences of line numbers (equal numbers, equal lines):
// common ends first, then the lines that occur once on each side as anchors in their
// longest common order (patience), and between anchors again; a part without such
// lines is matched by a table of longest common subsequences where it is small.
class Differ {
 public:
  Differ(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) : a_(a), b_(b) {}

  std::vector<Op> script() {
    compare(0, a_.size(), 0, b_.size());
    return std::move(ops_);
  }

 private:
  void compare(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
    std::size_t head = 0;
    while (alo + head < ahi && blo + head < bhi && a_[alo + head] == b_[blo + head])
      ++head;
    ops_.insert(ops_.end(), head, Op::Same);
    alo += head;
    blo += head;
    std::size_t tail = 0;
    while (alo + tail < ahi && blo + tail < bhi && a_[ahi - 1 - tail] == b_[bhi - 1 - tail])
      ++tail;
    ahi -= tail;
    bhi -= tail;
    if (alo == ahi || blo == bhi) {
      ops_.insert(ops_.end(), ahi - alo, Op::Remove);
      ops_.insert(ops_.end(), bhi - blo, Op::Add);
    } else if (const auto anchors = unique_anchors(alo, ahi, blo, bhi); !anchors.empty()) {
      for (const auto& [ai, bi] : anchors) {
        compare(alo, ai, blo, bi);
        ops_.push_back(Op::Same);
        alo = ai + 1;
        blo = bi + 1;
      }
      compare(alo, ahi, blo, bhi);
    } else {
      by_table(alo, ahi, blo, bhi);
    }
    ops_.insert(ops_.end(), tail, Op::Same);
  }

  // The lines found once in each part, in their longest common order.
  std::vector<std::pair<std::size_t, std::size_t>> unique_anchors(std::size_t alo, std::size_t ahi,
                                                                  std::size_t blo,
                                                                  std::size_t bhi) const {
    struct Seen {
      std::size_t in_a = 0, in_b = 0, a_at = 0, b_at = 0;
    };
    std::unordered_map<std::uint32_t, Seen> seen;
    for (std::size_t i = alo; i < ahi; ++i) {
      Seen& s = seen[a_[i]];
      ++s.in_a;
      s.a_at = i;
    }
    for (std::size_t i = blo; i < bhi; ++i) {
      const auto found = seen.find(b_[i]);
      if (found == seen.end()) continue;
      ++found->second.in_b;
      found->second.b_at = i;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = alo; i < ahi; ++i) {
      const Seen& s = seen[a_[i]];
      if (s.in_a == 1 && s.in_b == 1) pairs.emplace_back(i, s.b_at);
    }
    // The longest run of pairs whose b positions rise (patience sorting).
    std::vector<std::size_t> tops;  // index into pairs of the top of each pile
    std::vector<std::size_t> below(pairs.size());
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const auto pile =
          std::lower_bound(tops.begin(), tops.end(), pairs[p].second,
                           [&](std::size_t top, std::size_t b) { return pairs[top].second < b; });
      below[p] = pile == tops.begin() ? pairs.size() : *(pile - 1);
      if (pile == tops.end()) {
        tops.push_back(p);
      } else {
        *pile = p;
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    for (std::size_t p = tops.empty() ? pairs.size() : tops.back(); p != pairs.size(); p = below[p])
      anchors.push_back(pairs[p]);
    std::reverse(anchors.begin(), anchors.end());
    return anchors;
  }

  void by_table(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
    const std::size_t n = ahi - alo;
    const std::size_t m = bhi - blo;
    if ((n + 1) * (m + 1) > kLargestTable) {
      ops_.insert(ops_.end(), n, Op::Remove);
      ops_.insert(ops_.end(), m, Op::Add);
      return;
    }
    // common[i][j]: the longest common subsequence of a[alo+i..ahi) and b[blo+j..bhi).
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return common[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a_[alo + i] == b_[blo + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
      if (a_[alo + i] == b_[blo + j]) {
        ops_.push_back(Op::Same);
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ops_.push_back(Op::Remove);
        ++i;
      } else {
        ops_.push_back(Op::Add);
        ++j;
      }
    }
    ops_.insert(ops_.end(), n - i, Op::Remove);
    ops_.insert(ops_.end(), m - j, Op::Add);
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<Op> ops_;
};

// "-5,3", "-5" for one line, "-4,0" for none after line 4.
std::string range_text(char sign, std::size_t before, std::size_t count) {
  std::string text(1, sign);
  text += std::to_string(count == 0 ? before : before + 1);
  if (count != 1) text += "," + std::to_string(count);
  return text;
}

void append_line(std::string& out, char sign, std::string_view line) {
  out += sign;
  out.append(line);
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff(std::string_view current, std::string_view next,
                         std::string_view current_name, std::string_view next_name) {
  if (current == next) return {};
  if (current.find('\0') != std::string_view::npos || next.find('\0') != std::string_view::npos) {
    std::string line = "Binary files ";
    return line.append(current_name).append(" and ").append(next_name).append(" differ\n");
  }
  const std::vector<std::string_view> a = lines_of(current);
  const std::vector<std::string_view> b = lines_of(next);
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  const auto number = [&](std::string_view line) {
    return numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second;
  };
  std::vector<std::uint32_t> an, bn;
  an.reserve(a.size());
  bn.reserve(b.size());
  for (std::string_view line : a)
    an.push_back(number(line));
  for (std::string_view line : b)
    bn.push_back(number(line));
  const std::vector<Op> ops = Differ(an, bn).script();

  std::string out = "--- ";
  out.append(current_name).append("\n+++ ").append(next_name).append("\n");
  // Where each step stands on each side.
  std::vector<std::size_t> a_at(ops.size() + 1), b_at(ops.size() + 1);
  for (std::size_t k = 0; k < ops.size(); ++k) {
    a_at[k + 1] = a_at[k] + (ops[k] != Op::Add ? 1 : 0);
    b_at[k + 1] = b_at[k] + (ops[k] != Op::Remove ? 1 : 0);
  }
  std::size_t k = 0;
  while (k < ops.size()) {
    if (ops[k] == Op::Same) {
      ++k;
      continue;
    }
    // A hunk: changes apart by no more than twice the context are one.
    const std::size_t start = k - std::min(k, kContext);
    std::size_t last = k;
    for (std::size_t j = k + 1; j < ops.size(); ++j) {
      if (ops[j] != Op::Same) {
        if (j - last - 1 > 2 * kContext) break;
        last = j;
      }
    }
    const std::size_t end = std::min(ops.size(), last + 1 + kContext);
    out += "@@ " + range_text('-', a_at[start], a_at[end] - a_at[start]) + " " +
           range_text('+', b_at[start], b_at[end] - b_at[start]) + " @@\n";
    for (std::size_t j = start; j < end; ++j) {
      switch (ops[j]) {
        case Op::Same:
          append_line(out, ' ', a[a_at[j]]);
          break;
        case Op::Remove:
          append_line(out, '-', a[a_at[j]]);
          break;
        case Op::Add:
          append_line(out, '+', b[b_at[j]]);
          break;
      }
    }
    k = end;
  }
  return out;
}

}  // namespace kestrune
