// Warnings about the control file: the pitfalls of a file saved by a Unix editor, and
// items that cannot name an area as the operator meant. Each names the remedy; the
// run itself reads the file by its own rules all the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// From the file's bytes: a byte-order mark, and line ends of a lone LF (unless the run
// reads those as line ends).
std::vector<std::string> control_file_byte_warnings(std::string_view bytes, bool lf_ends_lines);

// From one item as read (the `number`th, from 1): empty, not ending in '\' or '/',
// or looking like a host path where a board name belongs.
// `board_name` is the board's name for a host path, where one is known.
std::vector<std::string> item_warnings(const std::string& item, std::size_t number,
                                       bool looks_like_host_path, const std::string& board_name);

}  // namespace kestrune
