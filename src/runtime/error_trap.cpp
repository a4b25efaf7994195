#include "runtime/error_trap.h"

namespace kestrune {

void ErrorTrap::clear_error_trap() {
  handler_ = nullptr;
  if (!handling_) return;
  throw ReportAndEnd{RunError{current_error_, error_address_, error_cause_}};
}

void ErrorTrap::resume_next() {
  current_error_ = 0;
  handling_ = false;
  throw Resume{};
}

void ErrorTrap::go_on_after_report(Handler handler) {
  handler_ = handler;
  handling_ = false;
  current_error_ = 0;
  error_address_ = Address::None;
  error_cause_ = RefusalCause::None;
}

ErrorTrap::State ErrorTrap::state() const {
  if (ending_) return State::Ending;
  if (handling_) return State::Handling;
  return handler_ != nullptr ? State::Armed : State::NoHandler;
}

void ErrorTrap::dispatch(const RunError& error) {
  current_error_ = error.code;
  if (handler_ != nullptr && !handling_ && !ending_ && is_numbered(error.code)) {
    error_address_ = error.address;
    error_cause_ = error.cause;
    handling_ = true;
    try {
      handler_(*this);
    } catch (const Resume&) {
      return;
    } catch (const RunError& raised) {
      // A failure while handling is never handed over: it ends the run with its
      // own code and address.
      current_error_ = raised.code;
      handling_ = false;
      throw ReportAndEnd{raised};
    }
    clear_error_trap();  // a handler that neither goes on nor ends: end with the report
  }
  handling_ = false;
  throw ReportAndEnd{error};
}

void ErrorTrap::begin_ending(bool normal_end) {
  ending_ = true;
  handling_ = true;
  if (normal_end) current_error_ = 0;
}

}  // namespace kestrune
