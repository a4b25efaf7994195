/*
 * Selects the channel anew for each line, since write_text is given no channel.
 */
#include "listing/listing_output.h"

#include "files/text_output.h"
#include "runtime/runtime.h"
#include "runtime/write_text.h"

namespace kestrune {

void ListingOutput::write_line(std::string_view text) {
  rt_.performing(select_at_);
  select_output(rt_.channels, channel_);
  rt_.performing(write_at_);
  write_text(rt_, text, true);
}

void ListingOutput::expect_slow_gathering() {
  // Unqualified, the name would find this member, which takes no arguments.
  kestrune::expect_slow_gathering(rt_.channels, channel_);
}

}  // namespace kestrune
