// A listing as it stands held against what a run writes in its place: where the bytes
// first differ, and why, for the check's line of a listing that is in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrune {

// The first place where a listing in order differs from what a run writes, and why.
struct FirstDifference {
  enum class Cause : std::uint8_t {
    None,
    CrAlone,         // a line ends in CR without LF
    LfAlone,         // a line ends in LF without CR (where a lone LF ends lines)
    NoFinalLineEnd,  // the last line has no line end
    NulByte,         // a NUL byte, which reading drops
    CtrlZ,           // a Ctrl-Z, which ends the text: what follows it is dropped
    OtherBytes,      // anything else (the file changed while it was read)
  };
  Cause cause = Cause::None;
  std::size_t line = 0;  // counted from 1 as the reader counts lines
};

// Where `written` first differs from `current`, the line counted in what is written;
// Cause::None where they are the same.
FirstDifference first_difference(std::string_view current, std::string_view written);

}  // namespace kestrune
