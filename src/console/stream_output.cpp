#include "console/stream_output.h"

#include "platform/standard_streams.h"

namespace kestrune {

void StreamOutput::stream(std::string_view bytes) {
  write_all(fd_, bytes);
}

}  // namespace kestrune
