#include "listing/listing_reader.h"

#include <string>

#include "errors/run_error.h"
#include "files/text_input.h"
#include "listing/listing_line.h"
#include "listing/listing_output.h"
#include "listing/step_addresses.h"
#include "order/sort_key.h"
#include "platform/bytes.h"
#include "runtime/runtime.h"
#include "runtime/stop_points.h"

namespace kestrune {

namespace {

// The lines of the listing, each counted in `positions` where kCounted.
template <bool kCounted>
void read_lines(Runtime& rt, int input, ListingLines& pass_through, EntryTable& table,
                LinePositions* positions) {
  table.start_listing();
  rt.performing(at::ReaderEndOfFile);
  TextChannel& backup = input_channel(rt.channels, input, err::kBadFileMode);
  // The first look at the file takes its view, where the platform lays it in memory:
  // the texts then stay where they lie there.
  want_view(backup);
  if (!end_of_file(backup)) table.keep_texts_in(viewed_bytes(backup));
  std::string spare;
  StopPoint stop_point(rt);
  while (!end_of_file(backup)) {
    stop_point.pass();
    rt.performing(at::ReaderReadLine);
    const std::string_view line = read_line_in_place(backup, spare);
    if constexpr (kCounted) ++positions->current;
    switch (classify_line(line)) {
      case LineKind::Continuation:
        // Before the first entry there is no entry to join: the line stays where
        // it stood, among the header lines.
        if (table.empty()) {
          pass_through.write_line(line);
          break;
        }
        rt.performing(at::ReaderJoinContinuation);
        if (table.newest_text_size() + 2 + line.size() > kMaxStringLength) {
          raise_run_error(err::kIllegalFunctionCall);
        }
        table.extend_newest(line);
        break;
      case LineKind::PassThrough:
        pass_through.write_line(line);
        break;
      case LineKind::Entry:
        rt.performing(at::ReaderStoreEntry);
        table.add_entry(line);
        if constexpr (kCounted) positions->entry_lines.push_back(positions->current);
        rt.performing(at::ReaderBuildKey);
        table.set_newest_key(sort_key(line).size());
        break;
    }
    rt.performing(at::ReaderEndOfFile);
  }
}

}  // namespace

void read_listing(Runtime& rt, int input, int output, EntryTable& table) {
  ListingOutput pass_through(rt, output, at::ReaderSelectPassThrough, at::ReaderWritePassThrough);
  read_listing(rt, input, pass_through, table);
}

void read_listing(Runtime& rt, int input, ListingLines& pass_through, EntryTable& table,
                  LinePositions* positions) {
  if (positions == nullptr) {
    read_lines<false>(rt, input, pass_through, table, nullptr);
  } else {
    positions->current = 0;
    positions->entry_lines.clear();
    read_lines<true>(rt, input, pass_through, table, positions);
  }
}

}  // namespace kestrune
