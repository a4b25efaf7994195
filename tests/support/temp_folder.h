// A fresh temporary folder for a test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (making its folders), relative to the folder.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  // The bytes of any file; writing any file.
  static std::string read_path(const std::filesystem::path& path);
  static void write_path(const std::filesystem::path& path, const std::string& bytes);
  bool exists(const std::string& relative) const;
  void make_folder(const std::string& relative) const;
  void set_read_only(const std::string& relative) const;
  // Names in a folder, sorted.
  std::vector<std::string> list(const std::string& relative = "") const;

 private:
  std::filesystem::path path_;
};

}  // namespace kestrune::test
