/*
 * Works out how a listing's entries line up and builds a matching entry for an uploaded file.
 * `layout_of` tallies the columns found in each entry and settles on the most frequent ones, while
 * `read_upload` fills an `Upload` from the file itself and passes a description it finds through
 * `description_lines`. `upload_entry_text` then joins the two results into text. The functions
 * share no state, so the layout and the upload may be obtained in either order.
 */
#include "listing/upload_entries.h"

#include <algorithm>
#include <array>
#include <map>

#include "files/owned_file.h"
#include "listing/listing_line.h"
#include "order/sort_key.h"

namespace kestrune {

namespace {

// A file that the platform does not lay in memory is read into it, up to this size;
// the description of a larger one is not looked for.
constexpr std::size_t kLargestReadArchive = 64 * 1024 * 1024;

// The value most often counted; the smallest of those counted as often.
std::size_t most_common(const std::map<std::size_t, std::size_t>& counts, std::size_t otherwise) {
  std::size_t best = otherwise;
  std::size_t times = 0;
  for (const auto& [value, n] : counts) {
    // The map runs in ascending order, so the strict comparison keeps the smaller value on a tie;
    // an empty map leaves `otherwise`.
    if (n > times) {
      best = value;
      times = n;
    }
  }
  return best;
}

// Looks the value up without adding it, and gives 0 for one never counted, such as the fallback
// `most_common` returns for an empty map.
std::size_t count_of(const std::map<std::size_t, std::size_t>& counts, std::size_t value) {
  const auto it = counts.find(value);
  return it == counts.end() ? 0 : it->second;
}

std::size_t skip_spaces(std::string_view line, std::size_t at) {
  while (at < line.size() && line[at] == ' ')
    ++at;
  return at;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "MM-DD-YY" at the start.
bool is_date(std::string_view text) {
  if (text.size() < 8 || (text.size() > 8 && text[8] != ' ')) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if ((i == 2 || i == 5) ? text[i] != '-' : !is_digit(text[i])) return false;
  }
  return true;
}

// The columns of an entry line that gives a size and a date after its name.
struct EntryColumns {
  std::size_t size_start = 0;
  std::size_t size_end = 0;
  std::size_t date = 0;
  std::size_t description = 0;  // the line's end where it has no description
};

// For "GAME.ZIP     12345  01-02-94  Text" with `name_end` 8, the size spans 13 to 18, the date
// starts at 20 and the description at 30. At least one space must part name, size and date. On
// false, `columns` may be partly filled and is not to be used.
bool columns_of(std::string_view line, std::size_t name_end, EntryColumns& columns) {
  columns.size_start = skip_spaces(line, name_end);
  if (columns.size_start == name_end) return false;
  columns.size_end = columns.size_start;
  while (columns.size_end < line.size() && is_digit(line[columns.size_end]))
    ++columns.size_end;
  if (columns.size_end == columns.size_start) return false;
  columns.date = skip_spaces(line, columns.size_end);
  if (columns.date == columns.size_end || !is_date(line.substr(columns.date))) return false;
  columns.description = skip_spaces(line, columns.date + 8);
  return true;
}

void pad_to(std::string& line, std::size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
}

std::string dos_date_text(const DosDate& date) {
  const auto two = [](int n) {
    // Keeps the last two digits, so 1994 gives 94; adding 100 keeps a negative number from
    // yielding characters that are not digits.
    const int v = ((n % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  return two(date.month) + "-" + two(date.day) + "-" + two(date.year);
}

// The bytes of a file that the platform does not lay in memory, read from its start.
std::string read_whole(Platform& platform, FileHandle file, std::uint64_t& size) {
  std::string bytes;
  std::array<std::uint8_t, 64 * 1024> block{};
  size = 0;
  for (;;) {
    const auto got = platform.read(file, block);
    if (!got.ok() || got.value == 0) break;
    size += got.value;
    // Past the limit the loop reads on without storing, so that `size` still counts the bytes of a
    // large file while memory stays bounded.
    if (bytes.size() + got.value <= kLargestReadArchive)
      bytes.append(reinterpret_cast<const char*>(block.data()), got.value);
  }
  if (size > kLargestReadArchive) bytes.clear();
  return bytes;
}

}  // namespace

ListingLayout layout_of(const EntryTable& table) {
  std::map<std::size_t, std::size_t> size_starts, size_ends, dates, descriptions, plain, gaps,
      indents;
  std::size_t named = 0;
  std::size_t with_columns = 0;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const std::string_view text = table.text(i);
    const std::size_t line_end = std::min(text.find("\r\n"), text.size());
    const std::string_view line = text.substr(0, line_end);
    const std::size_t name_end = sort_key(line).size();
    // `at` stands on the CR LF before each continuation line. Indents are counted before the name
    // is checked, so an entry without a name still contributes its own.
    for (std::size_t at = line_end; at < text.size();) {
      const std::size_t start = at + 2;
      const std::size_t end = std::min(text.find("\r\n", start), text.size());
      ++indents[skip_spaces(text.substr(0, end), start) - start];
      at = end;
    }
    if (name_end == 0) continue;
    ++named;
    if (EntryColumns columns; columns_of(line, name_end, columns)) {
      ++with_columns;
      ++size_starts[columns.size_start];
      ++size_ends[columns.size_end];
      ++dates[columns.date];
      if (columns.description < line.size()) ++descriptions[columns.description];
    } else if (const std::size_t start = skip_spaces(line, name_end);
               start > name_end && start < line.size()) {
      ++plain[start];
      ++gaps[start - name_end];
    }
  }
  ListingLayout layout;
  // A strict majority of the named entries: 5 of 10 is not enough, and a table with no names gets
  // the plain layout.
  layout.columns = with_columns * 2 > named;
  if (layout.columns) {
    const std::size_t end = most_common(size_ends, 0);
    const std::size_t start = most_common(size_starts, 0);
    // Sizes 1234 and 56789 that both end at 21 start at 17 and 16: the end is counted twice and
    // each start once, so they are right-aligned. A tie also counts as right-aligned.
    layout.size_right = count_of(size_ends, end) >= count_of(size_starts, start);
    layout.size_column = layout.size_right ? end : start;
    layout.date_column = most_common(dates, 0);
    // Where no entry has a description, it goes two spaces after the eight characters of the date.
    layout.description_column = most_common(descriptions, layout.date_column + 10);
  } else {
    layout.description_column = most_common(plain, 0);
    const std::size_t gap = most_common(gaps, 0);
    // Names of 8 and 10 characters, each followed by one space, give starts 9 and 11 but gap 1
    // twice, so the gap wins. On a tie the column is kept.
    if (count_of(gaps, gap) > count_of(plain, layout.description_column)) {
      layout.description_gap = gap;
      layout.description_column = 0;
    }
  }
  const std::size_t own = std::max(layout.description_column, kContinuationIndent);
  // The floor also applies to a counted indent, so blank continuation lines, which count as 0,
  // cannot pull it below `kContinuationIndent`.
  layout.continuation_indent = std::max(most_common(indents, own), kContinuationIndent);
  return layout;
}

std::vector<std::string> description_lines(std::string_view text) {
  text = text.substr(0, std::min(text.find('\x1A'), text.size()));
  std::vector<std::string> lines;
  std::string line;
  const auto end_line = [&] {
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    if (lines.empty()) line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
    // The cut can expose spaces that stood inside the line, hence the second trim; a later line
    // that starts with 80 spaces or more becomes empty here and is dropped.
    if (line.size() > kMaxDescriptionLineBytes) {
      line.resize(kMaxDescriptionLineBytes);
      while (!line.empty() && line.back() == ' ')
        line.pop_back();
    }
    if (!line.empty() && lines.size() < kMaxDescriptionLines) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 128 up pass the test for 32 and are kept even where `char` is
    // signed.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' || byte == '\n') {
      end_line();
      if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (byte == '\t') {
      line += ' ';
    } else if (byte >= 32 && byte != 127) {
      line += static_cast<char>(byte);
    }
  }
  // Takes in a last line that has no line end; after a final line end it adds nothing, as the line
  // is empty.
  end_line();
  return lines;
}

std::string upload_entry_text(const ListingLayout& layout, const Upload& upload) {
  const std::vector<std::string> placeholder{std::string(kPlaceholderDescription)};
  const std::vector<std::string>& description =
      upload.description.empty() ? placeholder : upload.description;
  std::string text = upload.name;
  if (layout.columns) {
    const std::string size = std::to_string(upload.size);
    std::size_t start = layout.size_column;
    // With the right edge at 21, a five-digit size starts at 16. A size wider than the column
    // gives 0, and the next line then places it one space after the name.
    if (layout.size_right) start = start > size.size() ? start - size.size() : 0;
    pad_to(text, std::max(start, text.size() + 1));
    text += size;
    // A long name or size pushes the date right rather than running into it; the description gets
    // the same two-space minimum.
    pad_to(text, std::max(layout.date_column, text.size() + 2));
    text += dos_date_text(upload.date);
    pad_to(text, std::max(layout.description_column, text.size() + 2));
  } else {
    // At least one space, even where the layout found neither a gap nor a column, so the name
    // stays apart from the description.
    const std::size_t gap = std::max<std::size_t>(layout.description_gap, 1);
    pad_to(text, std::max(layout.description_column, text.size() + gap));
  }
  text += description.front();
  for (std::size_t i = 1; i < description.size(); ++i) {
    text += "\r\n";
    text.append(layout.continuation_indent, ' ');
    text += description[i];
  }
  return text;
}

UploadRead read_upload(Platform& platform, ArchiveReader* archives, const std::string& full_name,
                       const std::string& name) {
  UploadRead read;
  read.upload.name = name;
  const auto opened = platform.open_file(full_name, OpenAccess::ReadOnly);
  if (!opened.ok()) {
    read.status = opened.status;
    return read;
  }
  const OwnedFile file(platform, opened.value);
  const auto date = platform.file_date(file.get());
  if (!date.ok()) {
    read.status = date.status;
    return read;
  }
  read.upload.date = date.value;
  std::span<const std::uint8_t> bytes;
  // Declared outside the branch because `bytes` may point into it until the function returns.
  std::string read_bytes;
  // An empty view is treated like a failed one: the file is read block by block, and that loop
  // sets the size.
  if (const auto view = platform.view_rest(file.get()); view.ok() && !view.value.empty()) {
    bytes = view.value;
    read.upload.size = bytes.size();
  } else {
    read_bytes = read_whole(platform, file.get(), read.upload.size);
    bytes = {reinterpret_cast<const std::uint8_t*>(read_bytes.data()), read_bytes.size()};
  }
  read.readable = true;
  // `bytes` is also empty for a file over the reading limit, which thus keeps its size and date
  // but gets no description.
  if (archives == nullptr || bytes.empty()) return read;
  const ArchiveDescription found = archives->description_in(bytes);
  // An outcome other than these two leaves both the refusal and the description empty, and the
  // entry then shows the placeholder.
  if (found.outcome == ArchiveDescription::Outcome::Refused) {
    read.refusal = found.problem;
  } else if (found.outcome == ArchiveDescription::Outcome::Found) {
    read.upload.description = description_lines(found.text);
  }
  return read;
}

}  // namespace kestrune
