// A unified diff of two texts, in the form `diff -u` writes and `patch` takes: lines
// end at LF (a CR before it is part of the line), three lines of context, a last line
// without its LF marked so.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// The changes that turn `current` into `next`, the files named `current_name` and
// `next_name` in the header lines; empty when the texts are the same. A text that
// holds a NUL byte is binary, as diff takes it: one line says that the files differ.
std::string unified_diff(std::string_view current, std::string_view next,
                         std::string_view current_name, std::string_view next_name);

}  // namespace kestrune
