#include "listing/dry_platform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/owned_file.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

PlatformStatus failed(FailureKind kind) {
  return PlatformStatus::failed(kind);
}

bool not_found(const PlatformStatus& status) {
  return status.fault == DeviceFault::None &&
         (status.kind == FailureKind::FileNotFound || status.kind == FailureKind::NoDirectoryEntry);
}

// The folder of a name, with its separator: "C:\A1\" of "C:\A1\FILES.BBS".
std::string_view folder_of(std::string_view full_name) {
  const std::size_t last = full_name.find_last_of("\\/");
  return last == std::string_view::npos ? std::string_view() : full_name.substr(0, last + 1);
}

}  // namespace

std::string DryPlatform::key_of(std::string_view full_name) {
  std::string key = upper_ascii(full_name);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

DryPlatform::Bearer DryPlatform::bearer_of(std::string_view full_name) const {
  const auto it = view_.find(key_of(full_name));
  if (it != view_.end()) return it->second;
  return {Bearer::Kind::Real, std::string(full_name), nullptr};
}

PlatformResult<std::uint8_t> DryPlatform::attributes_of(const Bearer& bearer) {
  switch (bearer.kind) {
    case Bearer::Kind::Nothing:
      return {0, failed(FailureKind::FileNotFound)};
    case Bearer::Kind::Made:
      return {kArchiveAttribute, {}};
    case Bearer::Kind::Real:
      break;
  }
  return real_.attributes(bearer.real_name);
}

std::optional<PlatformStatus> DryPlatform::refused(std::string_view full_name, FileUse use) {
  const PermissionCheck asked = permission_for(full_name, use);
  if (asked.refusal == PermissionRefusal::None) return std::nullopt;
  if (refusal_ == PermissionRefusal::None) refusal_ = asked.refusal;
  return asked.status;
}

FileHandle DryPlatform::add(OpenDry open) {
  const FileHandle h = next_handle_++;
  open_.emplace(h, std::move(open));
  return h;
}

// The bytes of what a name bears: a real file read whole, or a file made here.
std::string DryPlatform::bytes_of(const Bearer& bearer, PlatformStatus& status) {
  if (bearer.kind == Bearer::Kind::Nothing) return {};
  if (bearer.kind == Bearer::Kind::Made) return *bearer.made;
  const auto opened = real_.open_file(bearer.real_name, OpenAccess::ReadOnly);
  if (!opened.ok()) {
    status = opened.status;
    return {};
  }
  OwnedFile file(real_, opened.value);
  std::string bytes;
  std::vector<std::uint8_t> block(64 * 1024);
  for (;;) {
    const auto got = real_.read(file.get(), block);
    if (!got.ok()) {
      status = got.status;
      break;
    }
    if (got.value == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), got.value);
  }
  real_.close(file.release());
  return bytes;
}

PlatformResult<FileHandle> DryPlatform::open_file(std::string_view full_name, OpenAccess access) {
  const Bearer there = bearer_of(full_name);
  if (access == OpenAccess::WriteOnly) {
    const auto attributes = attributes_of(there);
    if (!attributes.ok()) return {kNoHandle, attributes.status};
    return open_new(full_name, there);
  }
  switch (there.kind) {
    case Bearer::Kind::Nothing:
      return {kNoHandle, failed(FailureKind::FileNotFound)};
    case Bearer::Kind::Made:
      break;
    case Bearer::Kind::Real: {
      if (const auto refusal = refused(full_name, FileUse::Read)) return {kNoHandle, *refusal};
      const auto opened = real_.open_file(there.real_name, OpenAccess::ReadOnly);
      if (!opened.ok()) return opened;
      OpenDry open;
      open.real = opened.value;
      return {add(std::move(open)), {}};
    }
  }
  OpenDry open;
  open.made = there.made;
  return {add(std::move(open)), {}};
}

PlatformResult<FileHandle> DryPlatform::create_file(std::string_view full_name) {
  const Bearer there = bearer_of(full_name);
  const auto attributes = attributes_of(there);
  if (!attributes.ok() && !not_found(attributes.status)) return {kNoHandle, attributes.status};
  return open_new(full_name, there);
}

// A new file under the name, as the host makes one: where a file stands there, only
// a plain one its owner may write; in a folder the user may make names in.
PlatformResult<FileHandle> DryPlatform::open_new(std::string_view full_name, const Bearer& there) {
  const auto attributes = attributes_of(there);
  const bool stands = attributes.ok();
  if (stands && (attributes.value & (kFolderAttribute | kSystemAttribute)) != 0) {
    return {kNoHandle, failed(FailureKind::AccessDenied)};
  }
  if (stands && (attributes.value & kReadOnlyAttribute) != 0) {
    return {kNoHandle, failed(FailureKind::AccessDenied).because(RefusalCause::FileReadOnly)};
  }
  if (const auto refusal = refused(full_name, FileUse::Delete)) return {kNoHandle, *refusal};
  OpenDry open;
  open.writing = true;
  open.name = key_of(full_name);
  const auto away = renamed_away_.find(open.name);
  if (away != renamed_away_.end()) {
    open.replaced = away->second;
  } else if (stands) {
    open.replaced = there;
  } else {
    open.replaced.kind = Bearer::Kind::Nothing;
  }
  return {add(std::move(open)), {}};
}

PlatformResult<std::size_t> DryPlatform::read(FileHandle h, std::span<std::uint8_t> into) {
  const auto it = open_.find(h);
  if (it == open_.end() || it->second.writing) return {0, failed(FailureKind::AccessDenied)};
  OpenDry& open = it->second;
  if (open.real != kNoHandle) return real_.read(open.real, into);
  const std::size_t n = std::min(into.size(), open.made->size() - open.position);
  std::memcpy(into.data(), open.made->data() + open.position, n);
  open.position += n;
  return {n, {}};
}

PlatformResult<std::size_t> DryPlatform::write(FileHandle h, std::span<const std::uint8_t> bytes) {
  const auto it = open_.find(h);
  if (it == open_.end() || !it->second.writing) return {0, failed(FailureKind::AccessDenied)};
  // A new file is written from its start to its end: an empty write cuts nothing.
  it->second.bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {bytes.size(), {}};
}

PlatformResult<std::uint64_t> DryPlatform::seek_to_end(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return {0, failed(FailureKind::AccessDenied)};
  OpenDry& open = it->second;
  if (open.writing) return {open.bytes.size(), {}};
  if (open.real != kNoHandle) return real_.seek_to_end(open.real);
  open.position = open.made->size();
  return {open.position, {}};
}

// A file the check made has today's date, as a run's would.
PlatformResult<DosDate> DryPlatform::file_date(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return {{}, failed(FailureKind::AccessDenied)};
  if (it->second.real != kNoHandle) return real_.file_date(it->second.real);
  return {real_.today(), {}};
}

PlatformStatus DryPlatform::close(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return failed(FailureKind::AccessDenied);
  OpenDry open = std::move(it->second);
  open_.erase(it);
  if (open.real != kNoHandle) return real_.close(open.real);
  if (!open.writing) return {};
  PlatformStatus status;
  const std::string replaced = bytes_of(open.replaced, status);
  if (!status.ok()) return status;  // the name keeps what it had
  writes_.new_file_closed(open.name, replaced, open.bytes);
  // The same bytes as the file it replaces: the name bears that file still.
  if (open.replaced.kind == Bearer::Kind::Real && replaced == open.bytes) {
    view_[open.name] = open.replaced;
  } else {
    view_[open.name] = {
        Bearer::Kind::Made, {}, std::make_shared<const std::string>(std::move(open.bytes))};
  }
  renamed_away_.erase(open.name);
  return {};
}

void DryPlatform::discard(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return;
  if (it->second.real != kNoHandle) real_.discard(it->second.real);
  open_.erase(it);
}

PlatformStatus DryPlatform::hold_for_run(FileHandle h) {
  return hold_for_reading(h);  // against runs only: two checks may look at once
}

PlatformStatus DryPlatform::hold_for_reading(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end() || it->second.real == kNoHandle) return {};
  return real_.hold_for_reading(it->second.real);
}

PlatformStatus DryPlatform::delete_file(std::string_view full_name) {
  const Bearer there = bearer_of(full_name);
  const auto attributes = attributes_of(there);
  if (!attributes.ok()) return attributes.status;
  if ((attributes.value & kFolderAttribute) != 0) return failed(FailureKind::AccessDenied);
  if ((attributes.value & kReadOnlyAttribute) != 0) {
    return failed(FailureKind::AccessDenied).because(RefusalCause::FileReadOnly);
  }
  if (const auto refusal = refused(full_name, FileUse::Delete)) return *refusal;
  view_[key_of(full_name)] = {Bearer::Kind::Nothing, {}, nullptr};
  return {};
}

PlatformStatus DryPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  if (old_name.empty() || new_name.empty() || to_upper(old_name[0]) != to_upper(new_name[0])) {
    return failed(FailureKind::NotSameDevice);
  }
  const Bearer from = bearer_of(old_name);
  if (const auto attributes = attributes_of(from); !attributes.ok()) {
    return attributes.status;
  }
  // A name in the way, in any letter case: a file or a folder. A link that leads
  // nowhere is no name a lookup finds, so the host meets it only as it renames: a name
  // taken, which a run never writes over.
  const Bearer to = bearer_of(new_name);
  const auto in_the_way = attributes_of(to);
  if (in_the_way.ok()) return failed(FailureKind::AccessDenied);
  if (!not_found(in_the_way.status)) return in_the_way.status;
  if (to.kind == Bearer::Kind::Real && real_.symbolic_link(to.real_name).is_link) {
    return failed(FailureKind::AccessDenied).because(RefusalCause::BrokenLink);
  }
  if (const auto refusal = refused(old_name, FileUse::Rename)) return *refusal;
  const std::string old_key = key_of(old_name);
  view_[key_of(new_name)] = from;
  view_[old_key] = {Bearer::Kind::Nothing, {}, nullptr};
  renamed_away_[old_key] = from;
  return {};
}

PlatformStatus DryPlatform::rename_back(std::string_view backup, std::string_view listing) {
  const std::string listing_key = key_of(listing);
  if (const auto away = renamed_away_.find(listing_key); away != renamed_away_.end()) {
    view_[listing_key] = away->second;  // the listing kept its name all along
    view_[key_of(backup)] = {Bearer::Kind::Nothing, {}, nullptr};
    renamed_away_.erase(away);
    return {};
  }
  // Nothing of this run bears the backup's name: the backup takes the listing's name,
  // never over another file.
  const Bearer from = bearer_of(backup);
  if (const auto attributes = attributes_of(from); !attributes.ok()) {
    return attributes.status;
  }
  const auto in_the_way = attributes_of(bearer_of(listing));
  if (in_the_way.ok()) return failed(FailureKind::AccessDenied);
  if (!not_found(in_the_way.status)) return in_the_way.status;
  if (const auto refusal = refused(backup, FileUse::Rename)) return *refusal;
  view_[listing_key] = from;
  view_[key_of(backup)] = {Bearer::Kind::Nothing, {}, nullptr};
  return {};
}

// The real folder's matches as the view leaves them, and the names the view added
// there. A pattern with a wildcard sees no added name: the run searches only for the
// names of an area's files, its guards having refused a wildcard in them.
PlatformResult<std::string> DryPlatform::find_first(std::string_view pattern,
                                                    DirectorySearch& search) {
  search.pending.clear();
  const std::string folder = key_of(folder_of(pattern));
  const auto delivered = [&](const std::string& name) {
    const auto it = view_.find(folder + name);
    if (it == view_.end()) return true;
    const auto attributes = attributes_of(it->second);
    return attributes.ok() && (attributes.value & (kFolderAttribute | kSystemAttribute)) == 0;
  };
  std::vector<std::string> found;
  DirectorySearch real_search;
  auto match = real_.find_first(pattern, real_search);
  for (; match.ok(); match = real_.find_next(real_search)) {
    if (delivered(match.value)) found.push_back(std::move(match.value));
  }
  if (!not_found(match.status)) return {{}, match.status};
  const std::string wanted = key_of(pattern);
  const bool wildcard = wanted.find_first_of("*?") != std::string::npos;
  const auto added = view_.find(wanted);
  if (!wildcard && added != view_.end()) {
    const std::string name = wanted.substr(folder.size());
    if (std::find(found.begin(), found.end(), name) == found.end() && delivered(name)) {
      found.push_back(name);
    }
  }
  search.pending.assign(found.rbegin(), found.rend());  // delivered from the back
  return find_next(search);
}

PlatformResult<std::string> DryPlatform::find_next(DirectorySearch& search) {
  if (search.pending.empty()) return {{}, failed(FailureKind::FileNotFound)};
  std::string name = std::move(search.pending.back());
  search.pending.pop_back();
  return {std::move(name), {}};
}

PermissionCheck DryPlatform::permission_for(std::string_view full_name, FileUse use) {
  const Bearer there = bearer_of(full_name);
  if (there.kind == Bearer::Kind::Real) return real_.permission_for(there.real_name, use);
  // Nothing of the real folder stands there: only the folder is asked about.
  if (use == FileUse::Read) return {};
  return real_.permission_for(full_name, use);
}

PlatformResult<std::uint8_t> DryPlatform::attributes(std::string_view full_name) {
  return attributes_of(bearer_of(full_name));
}

bool DryPlatform::changed_since_opened(FileHandle h) {
  const auto it = open_.find(h);
  return it != open_.end() && it->second.real != kNoHandle &&
         real_.changed_since_opened(it->second.real);
}

PlatformResult<NameAlias> DryPlatform::alias_of(std::string_view name, std::string_view other) {
  const Bearer first = bearer_of(name);
  if (first.kind != Bearer::Kind::Real) return {NameAlias::None, {}};
  const Bearer second = bearer_of(other);
  if (second.kind == Bearer::Kind::Real) return real_.alias_of(first.real_name, second.real_name);
  // Nothing real bears the other name: only a mount point shows what it would take.
  auto alias = real_.alias_of(first.real_name, other);
  if (alias.value == NameAlias::SymbolicLink) alias.value = NameAlias::None;
  return alias;
}

SymbolicLink DryPlatform::symbolic_link(std::string_view full_name) {
  const Bearer there = bearer_of(full_name);
  return there.kind == Bearer::Kind::Real ? real_.symbolic_link(there.real_name) : SymbolicLink{};
}

OwnerChange DryPlatform::owner_change(std::string_view full_name) {
  const Bearer there = bearer_of(full_name);
  return there.kind == Bearer::Kind::Real ? real_.owner_change(there.real_name) : OwnerChange{};
}

}  // namespace kestrune
