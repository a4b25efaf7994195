/*
 * Gives a test a folder of its own on the real disk, made by the constructor and removed with its
 * contents by the destructor. The members that take a relative name resolve it against path_,
 * while write_path and read_path take a path as it is and serve files outside the folder too. A
 * failed read throws.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrune::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern becomes the path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Errors go here because an exception must not leave a destructor.
  std::error_code ignored;
  // Read-only files and folders must be writable again before they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // This comes before the increment that enters the folder, which needs its permissions to be
    // listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
  write_path(path_ / relative, bytes);
}

void TempFolder::write_path(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string TempFolder::read(const std::string& relative) const {
  return read_path(path_ / relative);
}

std::string TempFolder::read_path(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets the failbit of s here, but str() still gives an empty string.
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::exists(const std::string& relative) const {
  // Looks at a link itself, so one whose target is gone still exists.
  return fs::exists(fs::symlink_status(path_ / relative));
}

void TempFolder::make_folder(const std::string& relative) const {
  fs::create_directories(path_ / relative);
}

void TempFolder::set_read_only(const std::string& relative) const {
  fs::permissions(path_ / relative,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::vector<std::string> TempFolder::list(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_ / relative)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrune::test
