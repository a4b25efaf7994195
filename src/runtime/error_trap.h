// The ErrorTrap: the one place that decides what a failure does.
#pragma once

#include <cstdint>
#include <new>

#include "errors/run_error.h"

namespace kestrune {

// Thrown out of the trap when the run ends with the ErrorReport of `error`.
struct ReportAndEnd {
  RunError error;
};

class ErrorTrap {
 public:
  using Handler = void (*)(ErrorTrap&);
  enum class State { NoHandler, Armed, Handling, Ending };

  // From now on every numbered RunError goes to the handler, while none is handled.
  void set_error_trap(Handler handler) { handler_ = handler; }
  // Outside a handler: trapping is off. Inside one: ends the run with the report
  // of the error being handled, at its own address.
  void clear_error_trap();
  // Inside a handler: the run goes on with the step after the failing one.
  [[noreturn]] void resume_next();
  // After a ReportAndEnd that the run has answered itself (its report shown, the area
  // put back): the trap is armed with `handler` again, handling nothing.
  void go_on_after_report(Handler handler);
  std::uint16_t current_error() const { return current_error_; }
  State state() const;

  // Takes a RunError raised by a step. Returns when the run is to go on with the
  // next step; throws ReportAndEnd otherwise.
  void dispatch(const RunError& error);
  // The run begins to end: nothing is trapped from here on. The normal end also
  // forgets the current error.
  void begin_ending(bool normal_end);

 private:
  struct Resume {};

  Handler handler_ = nullptr;
  bool handling_ = false;
  bool ending_ = false;
  std::uint16_t current_error_ = 0;
  Address error_address_ = Address::None;
  RefusalCause error_cause_ = RefusalCause::None;
};

// Performs one step of the run: a RunError it raises (or a lack of memory, which
// is "Out of string space") is handed to the trap, stamped with the address being
// performed when it was raised.
template <class Step>
void perform_step(ErrorTrap& trap, const Address& performing, Step&& step) {
  try {
    step();
  } catch (RunError& error) {
    error.address = performing;
    trap.dispatch(error);
  } catch (const std::bad_alloc&) {
    trap.dispatch(RunError{err::kOutOfStringSpace, performing});
  }
}

}  // namespace kestrune
