/*
 * Passes the bytes of the screen text straight to the output stream.
 */
#include "console/stream_output.h"

namespace kestrune {

void StreamOutput::stream(std::string_view bytes) {
  out_.write(bytes);
}

}  // namespace kestrune
