/*
 * Counts platform calls by kind and either answers them with a planned failure or passes them to
 * the wrapped platform. Each method here asks planned() once, before anything else, so the plans
 * and counts are shared by all of them and a count includes the calls that were made to fail. A
 * planned failure mostly leaves the wrapped platform untouched; close, flush_changes and a short
 * write still reach it, because there the caller's view and the real effect must differ. A plan
 * has to be added before the call it names is made.
 */
#include "support/doubles/faulty_platform.h"

#include <algorithm>

namespace kestrune {

// Must run exactly once per platform call, as a second run would shift the numbering. With a plan
// for Read number 2, the first read counts 1 and passes, the second counts 2 and fails, and the
// third counts 3 and passes again.
const PlannedFailure* FaultyPlatform::planned(PlatformCall c) {
  const int nth = ++counts_[static_cast<std::size_t>(c)];
  // Plans stay in the list after use; since a count only rises, none matches twice. Of two plans
  // for the same call and number, the one added first wins.
  auto it = std::find_if(failures_.begin(), failures_.end(),
                         [&](const PlannedFailure& f) { return f.call == c && f.nth == nth; });
  // The pointer leads into failures_, so it holds only until the next add(), which may move the
  // elements. Callers use it at once.
  return it == failures_.end() ? nullptr : &*it;
}

PlatformResult<FileHandle> FaultyPlatform::open_file(std::string_view full_name,
                                                     OpenAccess access) {
  // The wrapped platform opens nothing in this case, so there is no handle to give back.
  if (const PlannedFailure* f = planned(PlatformCall::OpenFile)) return {kNoHandle, f->status};
  return inner_.open_file(full_name, access);
}

PlatformResult<FileHandle> FaultyPlatform::create_file(std::string_view full_name) {
  if (const PlannedFailure* f = planned(PlatformCall::CreateFile)) return {kNoHandle, f->status};
  return inner_.create_file(full_name);
}

PlatformResult<std::size_t> FaultyPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  // The buffer is left as the caller passed it, and nothing is consumed from the file.
  if (const PlannedFailure* f = planned(PlatformCall::Read)) return {0, f->status};
  return inner_.read(h, into);
}

PlatformResult<std::span<const std::uint8_t>> FaultyPlatform::view_rest(FileHandle h) {
  if (const PlannedFailure* f = planned(PlatformCall::ViewRest)) return {{}, f->status};
  return inner_.view_rest(h);
}

PlatformResult<std::size_t> FaultyPlatform::write(FileHandle h,
                                                  std::span<const std::uint8_t> bytes) {
  // Without short_write nothing is written and the planned status is returned. With it, the
  // planned status is ignored and the wrapped platform's own result comes back.
  if (const PlannedFailure* f = planned(PlatformCall::Write)) {
    if (!f->short_write) return {0, f->status};
    // A short_write of 100 cuts 512 bytes to 100, while one of 600 leaves all 512; first() must
    // not be asked for more than the span holds.
    bytes = bytes.first(std::min(*f->short_write, bytes.size()));
  }
  // Recorded after the cut, so the example above logs 100, and a write refused outright logs
  // nothing.
  write_sizes_.push_back(bytes.size());
  return inner_.write(h, bytes);
}

PlatformResult<std::uint64_t> FaultyPlatform::seek_to_end(FileHandle h) {
  if (const PlannedFailure* f = planned(PlatformCall::SeekToEnd)) return {0, f->status};
  return inner_.seek_to_end(h);
}

PlatformResult<DosDate> FaultyPlatform::file_date(FileHandle h) {
  if (const PlannedFailure* f = planned(PlatformCall::FileDate)) return {{}, f->status};
  return inner_.file_date(h);
}

PlatformStatus FaultyPlatform::close(FileHandle h) {
  // The discard goes straight to the wrapped platform, so it does not raise the Discard count.
  if (const PlannedFailure* f = planned(PlatformCall::Close)) {
    inner_.discard(h);  // the handle is gone all the same, and a new file nameless
    return f->status;
  }
  return inner_.close(h);
}

void FaultyPlatform::discard(FileHandle h) {
  // The result is dropped on purpose: a plan for Discard changes nothing but the count.
  planned(PlatformCall::Discard);  // counted; giving up a handle never fails
  inner_.discard(h);
}

PlatformStatus FaultyPlatform::hold_for_run(FileHandle h) {
  if (const PlannedFailure* f = planned(PlatformCall::HoldForRun)) return f->status;
  return inner_.hold_for_run(h);
}

PlatformStatus FaultyPlatform::hold_for_reading(FileHandle h) {
  if (const PlannedFailure* f = planned(PlatformCall::HoldForReading)) return f->status;
  return inner_.hold_for_reading(h);
}

PlatformStatus FaultyPlatform::flush_changes() {
  // The real flush still runs and its own status is dropped, so the caller is told of a failure
  // although the wrapped platform was asked to flush.
  if (const PlannedFailure* f = planned(PlatformCall::FlushChanges)) {
    inner_.flush_changes();
    return f->status;
  }
  return inner_.flush_changes();
}

PlatformStatus FaultyPlatform::delete_file(std::string_view full_name) {
  if (const PlannedFailure* f = planned(PlatformCall::DeleteFile)) return f->status;
  return inner_.delete_file(full_name);
}

PlatformStatus FaultyPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  // Neither name is touched, so the caller finds the files as they were before the call.
  if (const PlannedFailure* f = planned(PlatformCall::RenameFile)) return f->status;
  return inner_.rename_file(old_name, new_name);
}

PlatformStatus FaultyPlatform::rename_back(std::string_view backup, std::string_view listing) {
  if (const PlannedFailure* f = planned(PlatformCall::RenameBack)) return f->status;
  return inner_.rename_back(backup, listing);
}

PlatformResult<NameAlias> FaultyPlatform::alias_of(std::string_view name, std::string_view other) {
  // None only fills the result here; the status shows that the question was not answered.
  if (const PlannedFailure* f = planned(PlatformCall::AliasOf)) return {NameAlias::None, f->status};
  return inner_.alias_of(name, other);
}

PlatformStatus FaultyPlatform::hold_folder(std::string_view full_name, FolderWait& wait) {
  // Returns before the folder is held and without using wait.
  if (const PlannedFailure* f = planned(PlatformCall::HoldFolder)) return f->status;
  return inner_.hold_folder(full_name, wait);
}

PlatformStatus FaultyPlatform::hold_folder_for_reading(std::string_view full_name) {
  if (const PlannedFailure* f = planned(PlatformCall::HoldFolderForReading)) return f->status;
  return inner_.hold_folder_for_reading(full_name);
}

PlatformResult<std::vector<std::string>> FaultyPlatform::case_twins(std::string_view full_name) {
  // The empty list comes with a failed status, which keeps it apart from a search that found no
  // twins.
  if (const PlannedFailure* f = planned(PlatformCall::CaseTwins)) return {{}, f->status};
  return inner_.case_twins(full_name);
}

PlatformResult<std::string> FaultyPlatform::find_first(std::string_view pattern,
                                                       DirectorySearch& search) {
  if (const PlannedFailure* f = planned(PlatformCall::FindFirst)) return {{}, f->status};
  return inner_.find_first(pattern, search);
}

PlatformResult<std::string> FaultyPlatform::find_next(DirectorySearch& search) {
  // The search is not advanced, so the failure uses up no entry.
  if (const PlannedFailure* f = planned(PlatformCall::FindNext)) return {{}, f->status};
  return inner_.find_next(search);
}

PlatformResult<std::string> FaultyPlatform::current_directory(char drive) {
  if (const PlannedFailure* f = planned(PlatformCall::CurrentDirectory)) return {{}, f->status};
  return inner_.current_directory(drive);
}

PlatformResult<std::uint8_t> FaultyPlatform::attributes(std::string_view full_name) {
  // The 0 is a filler, to be read only after the status has been checked.
  if (const PlannedFailure* f = planned(PlatformCall::Attributes)) return {0, f->status};
  return inner_.attributes(full_name);
}

}  // namespace kestrune
