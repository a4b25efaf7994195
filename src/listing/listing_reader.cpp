#include "listing/listing_reader.h"

#include "textio/run_error.h"
#include "textio/runtime.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace kestrune {

namespace {

bool is_continuation(const std::string& line) {
  return line.size() >= kContinuationIndent && line.find_first_not_of(' ') >= kContinuationIndent;
}

std::string key_of(const std::string& line) {
  return line.substr(0, line.find_first_of(" \t"));
}

}  // namespace

void read_listing(Runtime& rt, int input, int output, EntryTable& table) {
  table.start_listing();
  std::string line;
  for (;;) {
    rt.now(Site::ReaderEndOfFile);
    if (end_of_file(rt, input)) return;
    rt.now(Site::ReaderReadLine);
    read_line(rt, input, line);

    if (is_continuation(line)) {
      rt.now(Site::ReaderJoinContinuation);
      std::string& text = table.current().text;
      if (text.size() + 2 + line.size() > kMaxStringLength) {
        raise_run_error(err::kIllegalFunctionCall);
      }
      text += "\r\n";
      text += line;
    } else if (!line.empty() && line.front() == ' ') {
      rt.now(Site::ReaderSelectPassThrough);
      select_output(rt, output);
      rt.now(Site::ReaderWritePassThrough);
      write_text(rt, line, true);
    } else {
      rt.now(Site::ReaderStoreEntry);
      ListingEntry& entry = table.add_entry();
      entry.text.swap(line);  // the next read replaces what `line` now holds
      rt.now(Site::ReaderBuildKey);
      entry.key = key_of(entry.text);
    }
  }
}

}  // namespace kestrune
