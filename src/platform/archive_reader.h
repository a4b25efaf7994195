// What the program asks of an uploaded archive: the description its uploader put in
// it, a FILE_ID.DIZ (or a DESC.SDI) at its top. The host reads archives with
// libarchive, within bounds that a damaged or hostile archive cannot pass; a program
// built without it finds no description in any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrune {

// The most bytes of a description file that are read; a larger one is refused.
inline constexpr std::size_t kMaxDescriptionFileBytes = 16 * 1024;

struct ArchiveDescription {
  enum class Outcome : std::uint8_t {
    Found,     // `text` holds the description file's bytes
    NotFound,  // an archive without one, or no archive that the reader knows
    Refused,   // damaged, hostile or encrypted: `problem` says how, and nothing is taken
  };
  Outcome outcome = Outcome::NotFound;
  std::string text;     // Found: at most kMaxDescriptionFileBytes
  std::string member;   // Found, Refused: the member's name as the archive gives it, if any
  std::string problem;  // Refused: in the operator's words
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  /// The description in the archive whose bytes are given (a file laid in memory).
  /// Never throws for what the bytes hold.
  virtual ArchiveDescription description_in(std::span<const std::uint8_t> archive) = 0;
};

}  // namespace kestrune
