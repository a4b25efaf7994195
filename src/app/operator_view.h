// The operator's view of a run, on standard error: warnings about the control file,
// a line per area with --verbose, and one diagnostic line after a report.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/board_tally.h"
#include "app/diagnostics.h"
#include "listing/run_observer.h"
#include "platform/host_view.h"
#include "platform/platform.h"
#include "runtime/warnings.h"

namespace kestrune {

class OperatorView final : public RunObserver {
 public:
  OperatorView(Platform& platform, HostView& host, Warnings& out, bool verbose)
      : platform_(platform), host_(host), out_(out), verbose_(verbose) {}

  // Before the run: warnings from the control file's bytes.
  void inspect_control_file(bool lf_ends_lines);
  // Before the run, with --verbose: a dated line, so that a log reads as a history.
  void announce_start();
  // After the run: with --verbose, what the whole run did; with areas that failed
  // (keep_going), how many and which, at error priority.
  void summarize(bool ended_with_report);

  void item_read(const std::string& item, bool first) override;
  void area_sorted(const AreaNames& area, const ListingCounts& counts) override;
  void ended_with_report(const RunError& error, const AreaNames* area, bool explained) override;
  void area_failed(const RunError& error, const AreaNames& area, bool explained) override;
  void area_left_changing(const AreaNames& area) override;
  bool wants_areas_not_reached() const override { return verbose_; }
  void areas_not_reached(std::size_t count) override { tally_.not_reached = count; }

  // Where a board name lies on the host.
  NameOnHost on_host(std::string_view name);
  // What may be wrong with how the drive is mapped, as the diagnostic line says it;
  // empty when there is nothing to say or no drive (0).
  std::string drive_note(char letter);
  // The diagnostic for a failure, as after a report, in its parts.
  Diagnostic diagnostic(const RunError& error, const AreaNames* area, bool explained);

 private:
  using Clock = std::chrono::steady_clock;

  std::string read_only_file(const std::string& name);
  SymbolicLink symbolic_link_at(const std::string& name);
  std::vector<std::string> read_only_files(const AreaNames& area);

  Platform& platform_;
  HostView& host_;
  Warnings& out_;
  bool verbose_;
  std::size_t items_ = 0;
  BoardTally tally_;
  std::vector<std::string> failed_areas_;  // their prefixes, in the run's order
  Clock::time_point run_start_ = Clock::now();
  Clock::time_point area_start_ = run_start_;
};

// "2026-01-03 03:30:00 UTC", as the dated line of a run shows its start.
std::string utc_time_text(std::chrono::system_clock::time_point when);
// Milliseconds with one decimal, as the operator's lines show them.
std::string milliseconds_text(std::chrono::steady_clock::duration elapsed);

}  // namespace kestrune
