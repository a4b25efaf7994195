// The line rules of reading and the kinds of listing line, written out directly from
// their statement, byte by byte: what the reader's fast paths are checked against.
#pragma once

#include <string>
#include <vector>

namespace kestrune::test {

// Ctrl-Z ends the text; a NUL is dropped; a CR ends the line, and takes an LF
// directly after it along, unless it comes directly after a kept LF (a NUL between
// the two counts as a byte between them); a lone LF is data unless it ends lines.
inline std::vector<std::string> lines_by_the_rules(const std::string& bytes, bool lf_ends_lines) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < text.size();) {
    std::string line;
    bool after_lf = false;
    while (i < text.size()) {
      const char c = text[i++];
      if (c == '\r' && !after_lf) {
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      }
      if (c == '\n' && lf_ends_lines) break;
      if (c != '\0') line += c;
      after_lf = c == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// A listing read by the rules: the header lines in their order (a continuation
// line before the first entry among them), and each entry's text with its
// continuation lines joined by CR LF.
struct ListingByTheRules {
  std::vector<std::string> headers;
  std::vector<std::string> entries;
};

inline ListingByTheRules listing_by_the_rules(const std::string& bytes, bool lf_ends_lines) {
  ListingByTheRules listing;
  for (const std::string& line : lines_by_the_rules(bytes, lf_ends_lines)) {
    const bool continuation = line.compare(0, 13, std::string(13, ' ')) == 0;
    if (continuation && !listing.entries.empty()) {
      listing.entries.back() += "\r\n" + line;
    } else if (continuation || (!line.empty() && line[0] == ' ')) {
      listing.headers.push_back(line);
    } else {
      listing.entries.push_back(line);
    }
  }
  return listing;
}

}  // namespace kestrune::test
