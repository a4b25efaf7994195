// MS-DOS directory-search matching: names as 8 + 3 blank-filled fields.
#pragma once

#include <string_view>

namespace kestrune {

// Whether an upper-case file name matches the last component of a search pattern.
// '*' turns its position and the rest of its field into '?'; '?' matches any
// character, a blank included; characters beyond the third of the extension are
// dropped.
bool matches_pattern(std::string_view pattern, std::string_view name);

// Whether an upper-cased host name is a valid 8.3 name that a search may deliver.
bool is_short_name(std::string_view name);

}  // namespace kestrune
