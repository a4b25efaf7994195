// The four banner lines of the screen, as the tests expect them.
#pragma once

#include <string_view>

namespace kestrune::test {

inline constexpr std::string_view kTitleLine = "Files area sorting program";
inline constexpr std::string_view kAuthorLine = "Author: Maren Tollefsrud";
inline constexpr std::string_view kSysopLine = "Sysop of Fjordside PC Users' Group";
inline constexpr std::string_view kBoardLine = "Skarv Point BBS  2:505/113";

}  // namespace kestrune::test
