/*
 * Keeps file contents as strings in one map and gives each open a handle with its own position and
 * view. Reads, writes and seeks look the bytes up by name on every call, so handles on the same
 * name see each other's changes at once. They take only a handle that is still open, since at()
 * throws for an unknown one.
 */
#include "support/doubles/memory_platform.h"

#include <algorithm>

namespace kestrune::test {

PlatformResult<FileHandle> MemoryPlatform::open_file(std::string_view full_name, OpenAccess) {
  if (!files.count(std::string(full_name))) {
    return {kNoHandle, PlatformStatus::failed(FailureKind::FileNotFound)};
  }
  open_[next_handle_] = Open{std::string(full_name), 0, {}};
  // Numbers count up and are not given out again, so a closed handle never comes to mean a later
  // file.
  return {next_handle_++, {}};
}

PlatformResult<FileHandle> MemoryPlatform::create_file(std::string_view full_name) {
  files[std::string(full_name)].clear();
  return open_file(full_name, OpenAccess::WriteOnly);
}

PlatformResult<std::size_t> MemoryPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  Open& f = open_.at(h);
  const std::string& data = files[f.name];
  // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes, position 8 and room
  // for 4, n is 2; at the end it is 0, still with success.
  const std::size_t n = std::min(into.size(), data.size() - std::min(f.position, data.size()));
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(f.position), n, into.begin());
  f.position += n;
  return {n, {}};
}

PlatformResult<std::span<const std::uint8_t>> MemoryPlatform::view_rest(FileHandle h) {
  Open& f = open_.at(h);
  const std::string& data = files[f.name];
  // One view per handle, because a second would reassign the string the first span points into.
  // Refusal is an empty span with success, not a failure.
  if (!gives_views || !f.view.empty() || f.position >= data.size()) return {};
  const std::size_t length = data.size() - f.position;
  f.view = data.substr(f.position) + "appended later\r\n" + std::string(16, '\0');
  f.position = data.size();
  return {{reinterpret_cast<const std::uint8_t*>(f.view.data()), length}, {}};
}

PlatformResult<std::size_t> MemoryPlatform::write(FileHandle h,
                                                  std::span<const std::uint8_t> bytes) {
  Open& f = open_.at(h);
  std::string& data = files[f.name];
  // An empty write cuts the file at the position, and never lengthens it.
  if (bytes.empty()) data.resize(std::min(data.size(), f.position));
  // replace limits the count to the bytes left, so a write overwrites and then extends: "XYZ" at
  // position 4 of "abcdef" gives "abcdXYZ".
  data.replace(std::min(f.position, data.size()), bytes.size(),
               reinterpret_cast<const char*>(bytes.data()), bytes.size());
  f.position += bytes.size();
  return {bytes.size(), {}};
}

PlatformResult<std::uint64_t> MemoryPlatform::seek_to_end(FileHandle h) {
  Open& f = open_.at(h);
  f.position = files[f.name].size();
  return {f.position, {}};
}

PlatformResult<DosDate> MemoryPlatform::file_date(FileHandle h) {
  const auto dated = dates.find(open_.at(h).name);
  return {dated == dates.end() ? default_date : dated->second, {}};
}

PlatformResult<std::string> MemoryPlatform::find_first(std::string_view pattern,
                                                       DirectorySearch& search) {
  search.pending.clear();
  // Without a backslash, npos + 1 wraps to 0: the folder is empty and the whole pattern is the
  // name.
  const std::size_t last = pattern.find_last_of('\\') + 1;
  const std::string_view folder = pattern.substr(0, last);
  const std::string_view name = pattern.substr(last);
  for (const auto& [path, bytes] : files) {
    if (!searches || !path.starts_with(folder)) continue;
    const std::string_view file = std::string_view(path).substr(folder.size());
    // Names go in at the front and find_next takes them from the back, so they come out in the
    // map's sorted order.
    if (file.find('\\') == std::string_view::npos && (name == "*.*" || file == name))
      search.pending.insert(search.pending.begin(), std::string(file));
  }
  return find_next(search);
}

PlatformResult<std::string> MemoryPlatform::find_next(DirectorySearch& search) {
  if (search.pending.empty()) return {{}, PlatformStatus::failed(FailureKind::FileNotFound)};
  std::string next = std::move(search.pending.back());
  search.pending.pop_back();
  return {std::move(next), {}};
}

PlatformStatus MemoryPlatform::close(FileHandle h) {
  open_.erase(h);
  return {};
}

PlatformResult<std::string> MemoryPlatform::current_directory(char drive) {
  if (drive != 'C') return {{}, PlatformStatus::failed(FailureKind::PathNotFound)};
  return {"BBS", {}};
}

}  // namespace kestrune::test
