// A request from outside the process to stop the run (a signal on the host). The run
// looks at it only at its safe points, so that a stop never falls between two halves
// of one step.
#pragma once

#include <string_view>

namespace kestrune {

class StopRequest {
 public:
  virtual ~StopRequest() = default;
  // The number of the signal that asked the run to stop; 0 while none has.
  virtual int signal_number() const = 0;
  // Its name, as the operator knows it ("SIGTERM").
  virtual std::string_view signal_name() const = 0;
};

}  // namespace kestrune
