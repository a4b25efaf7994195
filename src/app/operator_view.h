// The operator's view of a run, on standard error: warnings about the control file,
// a line per area with --verbose, and one diagnostic line after a report.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  // After the run, with --verbose: what the whole run did.
  void summarize(bool ended_with_report);

  void item_read(const std::string& item, bool first) override;
  void area_sorted(const AreaNames& area, const ListingCounts& counts) override;
  void ended_with_report(const RunError& error, const AreaNames* area, bool explained) override;

  // Where a board name lies on the host.
  NameOnHost on_host(std::string_view name);
  // What may be wrong with how the drive is mapped, as the diagnostic line says it;
  // empty when there is nothing to say or no drive (0).
  std::string drive_note(char letter);
  // The diagnostic line for a failure, as after a report.
  std::string diagnostic(const RunError& error, const AreaNames* area, bool explained);

 private:
  using Clock = std::chrono::steady_clock;

  std::string read_only_file(const std::string& name);
  std::vector<std::string> read_only_files(const AreaNames& area);

  Platform& platform_;
  HostView& host_;
  Warnings& out_;
  bool verbose_;
  std::size_t items_ = 0;
  std::size_t areas_sorted_ = 0;
  std::size_t areas_reordered_ = 0;
  std::size_t entries_ = 0;
  Clock::time_point run_start_ = Clock::now();
  Clock::time_point area_start_ = run_start_;
};

// Milliseconds with one decimal, as the operator's lines show them.
std::string milliseconds_text(std::chrono::steady_clock::duration elapsed);

}  // namespace kestrune
