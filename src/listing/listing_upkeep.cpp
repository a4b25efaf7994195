#include "listing/listing_upkeep.h"

#include <set>

#include "errors/failure_table.h"
#include "errors/message_table.h"
#include "files/full_path.h"
#include "listing/area_files.h"
#include "listing/upload_entries.h"
#include "order/sort_key.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"

namespace kestrune {

namespace {

std::string folder_words(const AreaNames& names) {
  return names.prefix.empty() ? std::string("the current folder") : names.prefix;
}

// The words of the RunError a failure of opening a file for reading gives.
std::string failure_words(const PlatformStatus& status) {
  try {
    raise_for(FileOperation::OpenForInput, status);
  } catch (const RunError& failure) {
    return std::string(message_for(failure.code));
  }
  return "it cannot be read";
}

// The entry's text as the reader would have stored it: its line, its key, and each
// continuation line joined to it.
void add_entry_text(EntryTable& table, std::string_view text) {
  std::size_t end = std::min(text.find("\r\n"), text.size());
  const std::string_view line = text.substr(0, end);
  table.add_entry(line);
  table.set_newest_key(sort_key(line).size());
  while (end < text.size()) {
    const std::size_t start = end + 2;
    end = std::min(text.find("\r\n", start), text.size());
    table.extend_newest(text.substr(start, end - start));
  }
}

// Adds an entry for each file no entry names, in the layout of the listing's own.
void add_unlisted(Runtime& rt, const AreaNames& names, EntryTable& table,
                  const ListingLayout& layout, const std::set<std::string>& unlisted,
                  ListingUpkeep& upkeep) {
  for (const std::string& file : unlisted) {
    stop_if_asked(rt);
    const std::string board_name = names.prefix + file;
    const FullPath path = make_full_path(rt.platform, board_name);
    const UploadRead read = read_upload(rt.platform, rt.archives, path.text, file);
    if (!read.readable) {
      rt.warn_or_drop("kestrune: warning: " + board_name + " cannot be read (" +
                      failure_words(read.status) + "), so no entry is added for it; " +
                      "it is tried again on the next run");
      continue;
    }
    if (!read.refusal.empty()) {
      rt.warn_or_drop("kestrune: warning: " + board_name + ": no description is taken from it (" +
                      read.refusal + "); its entry gets the placeholder description");
    }
    add_entry_text(table, upload_entry_text(layout, read.upload));
    upkeep.added.push_back(file);
  }
}

}  // namespace

ListingUpkeep keep_up_listing(Runtime& rt, const AreaNames& names, EntryTable& table,
                              const LinePositions* positions) {
  ListingUpkeep upkeep;
  const RunSettings& settings = rt.settings;
  if (!settings.keeps_up_listings()) return upkeep;
  Platform& platform = rt.platform;
  // What the folder holds now: an upload whose line was read has its file there.
  platform.look_afresh(make_full_path(platform, names.prefix + "*.*").text);
  std::set<std::string> unlisted = area_files(platform, names.prefix);
  const std::set<std::string> present = unlisted;
  std::vector<bool> gone(table.count(), false);
  std::vector<PrunedEntry> missing;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const std::string_view name = table.key(i);
    if (name.empty()) continue;  // an empty line, or one that begins with a TAB: no file
    const std::string file = file_named(platform, names.prefix, name);
    if (!file.empty() && present.count(file) != 0) {
      unlisted.erase(file);
      continue;
    }
    gone[i] = true;
    const bool counted = positions != nullptr && i < positions->entry_lines.size();
    const std::size_t line = counted ? positions->entry_lines[i] : 0;
    missing.push_back({std::string(name), line});
  }
  // The layout of the listing as it was read, before anything is left out.
  const ListingLayout layout = settings.add_unlisted ? layout_of(table) : ListingLayout{};
  if (settings.prune && !missing.empty()) {
    if (present.empty()) {
      upkeep.held_back = missing.size();
      rt.warn_or_drop("kestrune: warning: " + names.listing_path + ": " + folder_words(names) +
                      " holds no file at all, so none of its " + std::to_string(missing.size()) +
                      " entries without their file is left out (is a CD-ROM not mounted, a " +
                      "folder moved?)");
    } else {
      table.drop_entries(gone);
      upkeep.pruned = std::move(missing);
    }
  }
  if (settings.add_unlisted) add_unlisted(rt, names, table, layout, unlisted, upkeep);
  return upkeep;
}

std::string pruned_line(const AreaNames& names, const PrunedEntry& entry) {
  std::string line = "kestrune: " + names.listing_path;
  if (entry.line != 0) line += ":" + std::to_string(entry.line);
  return line + ": " + entry.name + " left out: no such file is in " + folder_words(names);
}

std::string added_line(const AreaNames& names, const std::string& file) {
  return "kestrune: " + names.listing_path + ": " + file + " added: no entry named it";
}

}  // namespace kestrune
