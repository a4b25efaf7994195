// Before an area's backup is deleted, where the backup is one a cut-off run took away
// from the listing's name: whether the listing beside it is one made from it (the run
// was cut off just after naming it) or another program's new file. A listing that
// holds none of the backup's first lines is not made from it.
#pragma once

#include <string_view>

#include "files/channel_table.h"

namespace kestrune {

// Whether the listing holds none of the first lines of the backup, both read as a
// listing is read, on the given free channel. False where either is not there or may
// not be read, or the backup holds no line. Raises the RunErrors of a fault of the
// drive or of a file held by another program.
bool listing_lacks_the_backup(ChannelTable& channels, std::string_view backup_name,
                              std::string_view listing_name, int free_channel);

}  // namespace kestrune
