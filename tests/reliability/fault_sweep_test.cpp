// Every platform call of a whole run made to fail in turn, with each failure that call
// can meet: the run ends as the failure tables say, every area keeps its previous or
// its sorted listing, and a further run without faults sorts the whole board.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "errors/failure_table.h"
#include "errors/message_table.h"
#include "host/host_platform.h"
#include "reliability/sweep_board.h"
#include "support/doubles/faulty_platform.h"

namespace kestrune {
namespace {

using test::SweepBoard;
using test::TempFolder;

// Either status carries the failure or, for a short write, status stays at its default and
// short_write holds the count; no row below sets both.
struct Failure {
  const char* name;
  PlatformStatus status;
  std::optional<std::size_t> short_write;
};

// Chooses the failures by the kind of call, and each one returned costs a whole run for each call
// of that kind. An open or create has six, so a run that opens five files adds 5 * 6 = 30 runs. A
// kind without a case of its own gets the three of the default.
std::vector<Failure> failures_for(PlatformCall call) {
  using K = FailureKind;
  const auto kind = [](K k) { return PlatformStatus::failed(k); };
  const Failure sharing{"sharing violation", kind(K::SharingViolation), {}};
  const Failure access{"access denied", kind(K::AccessDenied), {}};
  const Failure missing{"file not found", kind(K::FileNotFound), {}};
  const Failure device{"device fault", PlatformStatus::critical(DeviceFault::GeneralFailure), {}};
  switch (call) {
    case PlatformCall::OpenFile:
    case PlatformCall::CreateFile:
      return {missing, {"path not found", kind(K::PathNotFound), {}}, access,
              sharing, {"no handle free", kind(K::NoHandleFree), {}}, device};
    case PlatformCall::Write:
      return {{"short write", {}, std::size_t{100}}, access, sharing, device};
    case PlatformCall::RenameFile:
      return {missing, access, {"not the same device", kind(K::NotSameDevice), {}}, device};
    case PlatformCall::FindFirst:
      return {missing, access, device};
    case PlatformCall::FindNext:
      return {missing, device};
    case PlatformCall::HoldForRun:
      return {sharing};
    default:
      return {access, sharing, device};
  }
}

struct CallKind {
  PlatformCall call;
  const char* name;
};
const std::vector<CallKind> kCalls = {
    {PlatformCall::OpenFile, "open"},
    {PlatformCall::CreateFile, "create"},
    {PlatformCall::Read, "read"},
    {PlatformCall::Write, "write"},
    {PlatformCall::SeekToEnd, "seek to end"},
    {PlatformCall::Close, "close"},
    {PlatformCall::HoldForRun, "hold"},
    {PlatformCall::FlushChanges, "flush"},
    {PlatformCall::DeleteFile, "delete"},
    {PlatformCall::RenameFile, "rename"},
    {PlatformCall::RenameBack, "rename back"},
    {PlatformCall::AliasOf, "alias of"},
    {PlatformCall::HoldFolder, "hold folder"},
    {PlatformCall::CaseTwins, "case twins"},
    {PlatformCall::FindFirst, "find first"},
    {PlatformCall::FindNext, "find next"},
};

// The line break in front makes the message match only at the start of a line, not as the tail of
// a longer one. The address is left open, as it depends on the step that met the failure.
bool has_report(const std::string& screen, std::string_view message) {
  return screen.find("\r\n" + std::string(message) + " in line 0 of module KESTRUNE at address ") !=
         std::string::npos;
}
bool has_any_report(const std::string& screen) {
  return screen.find(" in line 0 of module KESTRUNE at address ") != std::string::npos;
}

HostPlatform host_on(const TempFolder& board) {
  return HostPlatform({{'C', board.path().string()}}, board.path().string(), posix_system_calls());
}

TEST(FaultSweep, EveryCallFailingInTurnLosesNoListing) {
  SweepBoard sweep;
  TempFolder reference;
  sweep.write_to(reference);
  HostPlatform reference_host = host_on(reference);
  FaultyPlatform counting(reference_host);
  const std::string clean = test::run_in_process(counting);
  ASSERT_FALSE(has_any_report(clean)) << clean;
  ASSERT_TRUE(counting.calls(PlatformCall::FlushChanges) == 1) << "changes are flushed at the end";
  sweep.learn_sorted_from(reference);
  ASSERT_EQ(sweep.check_sorted(reference), "");

  int calls = 0;
  int runs = 0;
  for (const CallKind& kind : kCalls) {
    const int count = counting.calls(kind.call);
    calls += count;
    for (int nth = 1; nth <= count; ++nth) {
      for (const Failure& failure : failures_for(kind.call)) {
        SCOPED_TRACE(std::string(kind.name) + " call " + std::to_string(nth) + ": " + failure.name);
        ++runs;
        TempFolder board;
        sweep.write_to(board);
        {
          HostPlatform host = host_on(board);
          FaultyPlatform faulty(host);
          faulty.add(PlannedFailure{kind.call, nth, failure.status, failure.short_write});
          const std::string screen = test::run_in_process(faulty);
          EXPECT_GE(faulty.calls(kind.call), nth) << "the failure was not met";
          const bool folder_stays_held =
              kind.call == PlatformCall::HoldFolder && failure.status.sharing_conflict();
          if (folder_stays_held) {
            // The area is left as it stands, and the run goes on with the next one.
            EXPECT_FALSE(has_any_report(screen)) << screen;
          } else if (failure.status.fault != DeviceFault::None ||
                     failure.status.sharing_conflict()) {
            // Never passed over: the run ends with the report the tables give.
            const auto code = run_error_for(FileOperation::Transfer, failure.status);
            EXPECT_TRUE(has_report(screen, message_for(code))) << screen;
          }
          if (!has_any_report(screen)) {
            EXPECT_NE(screen.find("completed" + std::string(20, ' ') + "\r\n"), std::string::npos)
                << screen;
          }
          EXPECT_EQ(sweep.check_kept(board, false), "");
        }
        HostPlatform healing = host_on(board);
        const std::string healed = test::run_in_process(healing);
        EXPECT_FALSE(has_any_report(healed)) << healed;
        EXPECT_EQ(sweep.check_sorted(board), "");
      }
    }
  }
  std::printf("fault sweep: %d platform calls of a run, %d runs with a failure\n", calls, runs);
  EXPECT_GT(runs, 100);
}

}  // namespace
}  // namespace kestrune
