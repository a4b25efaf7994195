// Descriptions read from archives with libarchive, loaded when the first archive is
// to be read. The archive's bytes are handed to libarchive in small pieces from
// memory, so that the clock is looked at often: a member that decompresses without end
// (a bomb) is given up when the time is over. Only the formats and filters that
// libarchive reads itself are taken: none that runs another program, and not mtree,
// whose text names host files to read.
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/archive_descriptions.h"
#include "host/libarchive_library.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

constexpr std::string_view kDescriptionFile = "FILE_ID.DIZ";
constexpr std::string_view kOtherDescriptionFile = "DESC.SDI";
// The piece of the archive handed over at a time.
constexpr std::size_t kPiece = 4096;

using Support = int (*)(struct archive*);

// A reading archive of libarchive's, freed when its owner goes away.
struct ArchiveFree {
  const LibarchiveFunctions* la;
  void operator()(struct archive* a) const { la->archive_read_free(a); }
};
using OwnedArchive = std::unique_ptr<struct archive, ArchiveFree>;

OwnedArchive new_archive(const LibarchiveFunctions& la) {
  return OwnedArchive(la.archive_read_new(), ArchiveFree{&la});
}

std::array<Support, 11> formats(const LibarchiveFunctions& la) {
  return {
      la.archive_read_support_format_7zip,    la.archive_read_support_format_ar,
      la.archive_read_support_format_cab,     la.archive_read_support_format_cpio,
      la.archive_read_support_format_iso9660, la.archive_read_support_format_lha,
      la.archive_read_support_format_rar,     la.archive_read_support_format_rar5,
      la.archive_read_support_format_tar,     la.archive_read_support_format_xar,
      la.archive_read_support_format_zip,
  };
}

// The filters libarchive reads itself; for the others it would run a program.
std::vector<Support> own_filters(const LibarchiveFunctions& la) {
  const std::array filters = {
      la.archive_read_support_filter_bzip2, la.archive_read_support_filter_compress,
      la.archive_read_support_filter_gzip,  la.archive_read_support_filter_lz4,
      la.archive_read_support_filter_lzip,  la.archive_read_support_filter_lzma,
      la.archive_read_support_filter_xz,    la.archive_read_support_filter_zstd,
  };
  std::vector<Support> own;
  for (const Support filter : filters) {
    const OwnedArchive probe = new_archive(la);
    if (probe == nullptr) continue;
    if (filter(probe.get()) == ARCHIVE_OK) own.push_back(filter);
  }
  return own;
}

long long milliseconds_now(const HostCalls& calls) {
  timespec now{};
  timespec tick{};
  if (calls.coarse_clock(&now, &tick) != 0) return 0;
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The archive's bytes as libarchive reads them, with the time they may take.
struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  const HostCalls* calls = nullptr;
  const LibarchiveFunctions* la = nullptr;
  long long deadline = 0;
  bool out_of_time = false;

  bool time_is_over() {
    if (!out_of_time && milliseconds_now(*calls) > deadline) out_of_time = true;
    return out_of_time;
  }
};

la_ssize_t read_piece(struct archive* a, void* data, const void** piece) {
  Source& source = *static_cast<Source*>(data);
  if (source.time_is_over()) {
    source.la->archive_set_error(a, ETIMEDOUT, "it takes too long to read");
    return ARCHIVE_FATAL;
  }
  const std::size_t n = std::min(kPiece, source.bytes.size() - source.at);
  *piece = source.bytes.data() + source.at;
  source.at += n;
  return static_cast<la_ssize_t>(n);
}

la_int64_t skip_bytes(struct archive*, void* data, la_int64_t request) {
  Source& source = *static_cast<Source*>(data);
  const auto left = static_cast<la_int64_t>(source.bytes.size() - source.at);
  const la_int64_t n = std::clamp<la_int64_t>(request, 0, left);
  source.at += static_cast<std::size_t>(n);
  return n;
}

la_int64_t seek_to(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  const auto size = static_cast<la_int64_t>(source.bytes.size());
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(source.at);
  if (whence == SEEK_END) base = size;
  const la_int64_t to = base + offset;
  if (to < 0 || to > size) return ARCHIVE_FATAL;
  source.at = static_cast<std::size_t>(to);
  return to;
}

// What a member's name says of it: a description at the archive's top, one that
// climbs out of the archive (a hostile name), or anything else.
enum class MemberName : std::uint8_t { Other, Description, OtherDescription, Climbing };

MemberName member_name(std::string_view name) {
  while (name.starts_with("./"))
    name.remove_prefix(2);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find_first_of("/\\", start);
    parts.push_back(name.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string last = upper_ascii(parts.back());
  if (last != kDescriptionFile && last != kOtherDescriptionFile) return MemberName::Other;
  const bool absolute = parts.size() > 1 && parts.front().empty();
  const bool drive = parts.front().size() == 2 && parts.front()[1] == ':';
  if (absolute || drive || std::find(parts.begin(), parts.end(), "..") != parts.end())
    return MemberName::Climbing;
  if (parts.size() != 1) return MemberName::Other;  // a description of something inside
  return last == kDescriptionFile ? MemberName::Description : MemberName::OtherDescription;
}

// The line said once where libarchive cannot be loaded.
std::string library_unloaded_line(const std::string& problem) {
  return std::string(
             "kestrune: warning: the descriptions inside uploaded archives are not read: ") +
         libarchive_soname() + " cannot be loaded (" + problem +
         "); the entries added for them get the placeholder description";
}

class LibarchiveReader final : public ArchiveReader {
 public:
  LibarchiveReader(HostCalls calls, ArchiveBounds bounds, ArchiveNotice notice)
      : calls_(calls), bounds_(bounds), notice_(std::move(notice)) {}

  ArchiveDescription description_in(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return {};
    const LibarchiveFunctions* la = functions();
    if (la == nullptr) return {};  // as a build without libarchive: no description
    const OwnedArchive a = new_archive(*la);
    if (a == nullptr) return refused("there was no memory to read it");
    Source source{bytes, 0, &calls_, la, milliseconds_now(calls_) + bounds_.milliseconds};
    return read_archive(*la, a.get(), source);
  }

 private:
  // libarchive's functions, the library loaded on the first call; null where it cannot
  // be, which is said once.
  const LibarchiveFunctions* functions() {
    if (!library_) {
      library_.emplace(calls_);
      if (library_->loaded()) {
        filters_ = own_filters(library_->functions());
      } else if (notice_) {
        notice_(library_unloaded_line(library_->problem()));
      }
    }
    return library_->loaded() ? &library_->functions() : nullptr;
  }

  static ArchiveDescription refused(std::string problem, std::string member = {}) {
    return {ArchiveDescription::Outcome::Refused, {}, std::move(member), std::move(problem)};
  }

  ArchiveDescription read_archive(const LibarchiveFunctions& la, struct archive* a,
                                  Source& source) {
    for (const Support format : formats(la))
      format(a);
    for (const Support filter : filters_)
      filter(a);
    la.archive_read_set_read_callback(a, read_piece);
    la.archive_read_set_skip_callback(a, skip_bytes);
    la.archive_read_set_seek_callback(a, seek_to);
    la.archive_read_set_callback_data(a, &source);
    if (la.archive_read_open1(a) != ARCHIVE_OK) return not_an_archive_or_damaged(la, a, source, 0);
    ArchiveDescription other;  // a DESC.SDI, taken where there is no FILE_ID.DIZ
    for (std::size_t members = 0;; ++members) {
      if (members == bounds_.members) {
        return refused("it holds more than " + std::to_string(bounds_.members) +
                       " members before its description");
      }
      struct archive_entry* entry = nullptr;
      const int next = la.archive_read_next_header(a, &entry);
      if (next == ARCHIVE_EOF) break;
      if (next < ARCHIVE_WARN) return not_an_archive_or_damaged(la, a, source, members);
      const char* raw_name = la.archive_entry_pathname(entry);
      const std::string name = raw_name == nullptr ? std::string() : std::string(raw_name);
      const MemberName kind = member_name(name);
      if (kind == MemberName::Climbing) {
        return refused("it names its description " + name + ", outside the archive", name);
      }
      if (kind == MemberName::Other || la.archive_entry_filetype(entry) != AE_IFREG) continue;
      ArchiveDescription read = read_member(la, a, entry, name);
      if (read.outcome != ArchiveDescription::Outcome::Found) return read;
      if (kind == MemberName::Description) return read;
      if (other.outcome == ArchiveDescription::Outcome::NotFound) other = std::move(read);
    }
    return other;
  }

  static ArchiveDescription too_large(const std::string& name) {
    return refused(
        name + " in it is larger than " + std::to_string(kMaxDescriptionFileBytes) + " bytes",
        name);
  }

  static ArchiveDescription read_member(const LibarchiveFunctions& la, struct archive* a,
                                        struct archive_entry* entry, const std::string& name) {
    if (la.archive_entry_is_encrypted(entry)) return refused(name + " in it is encrypted", name);
    if (la.archive_entry_size_is_set(entry) &&
        la.archive_entry_size(entry) > static_cast<la_int64_t>(kMaxDescriptionFileBytes)) {
      return too_large(name);
    }
    std::string text;
    std::array<char, 4096> piece{};
    for (;;) {
      const la_ssize_t got = la.archive_read_data(a, piece.data(), piece.size());
      if (got == 0) break;
      if (got < 0) return refused(name + " in it cannot be read: " + error_of(la, a), name);
      text.append(piece.data(), static_cast<std::size_t>(got));
      if (text.size() > kMaxDescriptionFileBytes) {
        return too_large(name);
      }
    }
    return {ArchiveDescription::Outcome::Found, std::move(text), name, {}};
  }

  // A file no format knows is no archive, and so holds no description; one that a
  // format took and then could not read is damaged.
  static ArchiveDescription not_an_archive_or_damaged(const LibarchiveFunctions& la,
                                                      struct archive* a, Source& source,
                                                      std::size_t members) {
    if (source.out_of_time) return refused("it takes too long to read (a bomb?)");
    if (members == 0 && la.archive_format(a) == 0) return {};
    return refused("it is damaged: " + error_of(la, a));
  }

  static std::string error_of(const LibarchiveFunctions& la, struct archive* a) {
    const char* text = la.archive_error_string(a);
    return text == nullptr ? std::string("unknown error") : std::string(text);
  }

  HostCalls calls_;
  ArchiveBounds bounds_;
  ArchiveNotice notice_;
  std::optional<Libarchive> library_;  // empty until the first archive
  std::vector<Support> filters_;
};

}  // namespace

std::unique_ptr<ArchiveReader> make_archive_reader(HostCalls calls, ArchiveBounds bounds,
                                                   ArchiveNotice notice) {
  return std::make_unique<LibarchiveReader>(calls, bounds, std::move(notice));
}

std::string archive_support(HostCalls calls) {
  const Libarchive library(calls);
  if (!library.loaded()) {
    return std::string("Reads FILE_ID.DIZ and DESC.SDI in uploads with libarchive, but ") +
           libarchive_soname() + " cannot be loaded (" + library.problem() +
           "): --add-unlisted gives every file the placeholder description.";
  }
  return std::string("Reads FILE_ID.DIZ and DESC.SDI in uploads with ") +
         library.functions().archive_version_string() + ".";
}

}  // namespace kestrune
