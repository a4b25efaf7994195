// A byte stream out of the process: standard output for the screen text and the
// error report, standard error for the operator's lines. A failure to write never
// stops the writer, since screen text and reports must never stop a run; the host's
// stream keeps it, and the program tells of it when it ends.
#pragma once

#include <string_view>

namespace kestrune {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  /// Writes all the bytes, or as many as the stream takes; never fails.
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace kestrune
