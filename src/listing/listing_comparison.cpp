#include "listing/listing_comparison.h"

#include <algorithm>

namespace kestrune {

namespace {

using Cause = FirstDifference::Cause;

// Why the file's byte `current` (none at its end) stands where the run writes `wanted`
// (a NUL where the run writes nothing more).
Cause cause_of(const char* current, char wanted) {
  if (wanted == '\n') return Cause::CrAlone;  // the CR before it matched
  if (current == nullptr) return wanted == '\r' ? Cause::NoFinalLineEnd : Cause::OtherBytes;
  if (*current == 0) return Cause::NulByte;
  if (*current == 0x1A) return Cause::CtrlZ;
  if (*current == '\n' && wanted == '\r') return Cause::LfAlone;
  return Cause::OtherBytes;
}

}  // namespace

FirstDifference first_difference(std::string_view current, std::string_view written) {
  const auto [ours, theirs] =
      std::mismatch(written.begin(), written.end(), current.begin(), current.end());
  if (ours == written.end() && theirs == current.end()) return {};
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(written.begin(), ours, '\n'));
  const char* file_byte = theirs == current.end() ? nullptr : &*theirs;
  return {cause_of(file_byte, ours == written.end() ? '\0' : *ours), line};
}

}  // namespace kestrune
