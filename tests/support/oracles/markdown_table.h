// The cells of a row of a table in the project's Markdown pages, for tests that read
// a table of docs/ against the code it renders.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kestrune::test {

// The cells of "| a | b |", each without the spaces around it.
inline std::vector<std::string> table_cells(const std::string& row) {
  std::vector<std::string> cells;
  // Nothing after the last bar is a cell.
  std::istringstream in(row.substr(0, row.find_last_not_of(" \r") + 1));
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

}  // namespace kestrune::test
