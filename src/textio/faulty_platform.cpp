/*
 * Passes file calls on to an inner platform and makes chosen ones fail. Each method first asks
 * next_fault, which counts the call under its service and looks for a fault planned for that
 * number. A match normally returns the fault's status without reaching the inner platform; a short
 * write and a close still reach it.
 */
#include "textio/faulty_platform.h"

#include <algorithm>

namespace kestrune {

// Calls count from 1, separately for each service, and failed calls count too: a Read fault with
// call 2 hits the second read alone. If two faults name the same call, the first in the list wins.
const Fault* FaultyPlatform::next_fault(Service s) {
  const int call = ++counts_[static_cast<std::size_t>(s)];
  auto it = std::find_if(faults_.begin(), faults_.end(),
                         [&](const Fault& f) { return f.service == s && f.call == call; });
  return it == faults_.end() ? nullptr : &*it;
}

PlatformResult<FileHandle> FaultyPlatform::open_file(std::string_view full_name,
                                                     OpenAccess access) {
  if (const Fault* f = next_fault(Service::OpenFile)) return {kNoHandle, f->status};
  return inner_.open_file(full_name, access);
}

PlatformResult<FileHandle> FaultyPlatform::create_file(std::string_view full_name) {
  if (const Fault* f = next_fault(Service::CreateFile)) return {kNoHandle, f->status};
  return inner_.create_file(full_name);
}

PlatformResult<std::size_t> FaultyPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  if (const Fault* f = next_fault(Service::Read)) return {0, f->status};
  return inner_.read(h, into);
}

PlatformResult<std::size_t> FaultyPlatform::write(FileHandle h,
                                                  std::span<const std::uint8_t> bytes) {
  if (const Fault* f = next_fault(Service::Write)) {
    if (!f->short_write) return {0, f->status};
    // A short write passes on only the front part and returns the inner platform's own result, not
    // the fault's status. With short_write 100 and 512 bytes, 100 go on; with 600, min keeps the
    // count at 512, as first() may not exceed the span.
    bytes = bytes.first(std::min(*f->short_write, bytes.size()));
  }
  // Records the size after any shortening. Writes failed above leave no entry, while an empty
  // write is entered as 0.
  write_sizes_.push_back(bytes.size());
  return inner_.write(h, bytes);
}

PlatformResult<std::uint64_t> FaultyPlatform::seek_to_end(FileHandle h) {
  if (const Fault* f = next_fault(Service::SeekToEnd)) return {0, f->status};
  return inner_.seek_to_end(h);
}

PlatformStatus FaultyPlatform::close(FileHandle h) {
  if (const Fault* f = next_fault(Service::Close)) {
    inner_.close(h);  // the handle is gone all the same
    return f->status;
  }
  return inner_.close(h);
}

PlatformStatus FaultyPlatform::delete_file(std::string_view full_name) {
  if (const Fault* f = next_fault(Service::DeleteFile)) return f->status;
  return inner_.delete_file(full_name);
}

PlatformStatus FaultyPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  if (const Fault* f = next_fault(Service::RenameFile)) return f->status;
  return inner_.rename_file(old_name, new_name);
}

PlatformResult<std::string> FaultyPlatform::find_first(std::string_view pattern,
                                                       DirectorySearch& search) {
  if (const Fault* f = next_fault(Service::FindFirst)) return {{}, f->status};
  return inner_.find_first(pattern, search);
}

PlatformResult<std::string> FaultyPlatform::find_next(DirectorySearch& search) {
  if (const Fault* f = next_fault(Service::FindNext)) return {{}, f->status};
  return inner_.find_next(search);
}

PlatformResult<std::string> FaultyPlatform::current_directory(char drive) {
  if (const Fault* f = next_fault(Service::CurrentDirectory)) return {{}, f->status};
  return inner_.current_directory(drive);
}

}  // namespace kestrune
