// The entry a run adds for an upload that no entry names (--add-unlisted): its name,
// its size and date in the columns the listing's own entries use, and the description
// its uploader put in the archive (FILE_ID.DIZ), cleaned and bounded, or a fixed
// placeholder that says there was none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "order/entry_table.h"
#include "platform/archive_reader.h"
#include "platform/platform.h"

namespace kestrune {

// A description keeps at most this many lines, each of at most this many bytes.
inline constexpr std::size_t kMaxDescriptionLines = 10;
inline constexpr std::size_t kMaxDescriptionLineBytes = 80;
// The description of an upload that gives none.
inline constexpr std::string_view kPlaceholderDescription =
    "(no description: no FILE_ID.DIZ found)";

// How the entries of a listing lay out their lines, columns counted from 0.
struct ListingLayout {
  bool columns = false;         // most entries give a size and a date (MM-DD-YY) after the name
  bool size_right = true;       // the sizes end at `size_column`, else start there
  std::size_t size_column = 0;  // columns: the end of the size (right), or its start
  std::size_t date_column = 0;  // columns: where the date begins
  std::size_t description_column = 0;    // where the description begins; 0: after one space
  std::size_t continuation_indent = 13;  // spaces before a continuation line
  // Without columns, where most entries keep the same spaces after the name rather
  // than a column for the description: that many spaces; 0 otherwise.
  std::size_t description_gap = 0;
  bool operator==(const ListingLayout&) const = default;
};

// The layout most of the table's entries use, and the indent of most of its
// continuation lines (without any: the description's column, at least 13).
ListingLayout layout_of(const EntryTable& table);

// The lines of a description file's bytes: the text up to a Ctrl-Z, split at CR LF, CR
// or LF; a TAB becomes a space and other control bytes are dropped; each line loses its
// trailing spaces and is cut at kMaxDescriptionLineBytes, the first also its leading
// ones; empty lines are dropped, and lines after kMaxDescriptionLines.
std::vector<std::string> description_lines(std::string_view text);

struct Upload {
  std::string name;  // as DOS names it
  std::uint64_t size = 0;
  DosDate date;
  std::vector<std::string> description;  // empty: the placeholder
};

// The entry's text: its line, then CR LF and each continuation line.
std::string upload_entry_text(const ListingLayout& layout, const Upload& upload);

struct UploadRead {
  bool readable = false;  // the file could be opened and read
  Upload upload;
  // Why the file's archive gave no description, though it may hold one (damaged,
  // hostile, encrypted); empty otherwise.
  std::string refusal;
  PlatformStatus status;  // not readable: why
};

// Reads the file `full_name` (a FullPath) named `name` in its folder: its size, its
// date and, where `archives` finds one, its description. Never raises.
UploadRead read_upload(Platform& platform, ArchiveReader* archives, const std::string& full_name,
                       const std::string& name);

}  // namespace kestrune
