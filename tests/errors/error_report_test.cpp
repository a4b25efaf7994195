// The error report line, the message table, the start-up checks, the RunErrors
// that the platform's failures and device faults give, and the address table.
#include "errors/error_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "errors/message_table.h"
#include "errors/run_error.h"
#include "files/deletion.h"
#include "files/opening_and_closing.h"
#include "files/renaming.h"
#include "files/text_input.h"
#include "files/text_output.h"
#include "listing/step_addresses.h"
#include "runtime/write_text.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::BoardRuntime;
using test::printable;
using test::TempFolder;

TEST(ErrorReport, BytesOfTheReportLine) {
  struct Row {
    std::uint16_t code;
    Address address;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {52, at::ControlEndOfFile,
       "\r\nBad file name or number in line 0 of module KESTRUNE at address 1F6B:0080\r\n"},
      {76, at::OpenControlFile,
       "\r\nPath not found in line 0 of module KESTRUNE at address 1F6B:0070\r\n"},
      {75, at::DeleteBackup,
       "\r\nPath/File access error in line 0 of module KESTRUNE at address 1F6B:00B0\r\n"},
      {5, at::CompletionWrite,  // upper-case hexadecimal digits
       "\r\nIllegal function call in line 0 of module KESTRUNE at address 1F6B:01A8\r\n"},
      {61, at::ReportEndingClose,
       "\r\nDisk full in line 0 of module KESTRUNE at address 1F6B:01D0\r\n"},
      {1, at::RenameListing,  // a number without a text of its own
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:00C0\r\n"},
      {200, at::OpenListing,
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:00E0\r\n"},
      {255, Address::None,
       "\r\nUnprintable error in line 0 of module KESTRUNE at address 1F6B:0000\r\n"},
      // Start-up failures: the message alone.
      {0x9800, Address::None, "\r\nOut of memory\r\n"},
      {0x9801, Address::None, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x9802, Address::None, "\r\nDOS memory-arena error\r\n"},
      {0x9803, at::OpenBackup, "\r\nFar heap corrupt\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(printable(error_report_bytes(RunError{row.code, row.address})),
              printable(row.expected));
  }
  EXPECT_EQ(startup_failure_bytes(err::kStartupDosVersion), "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(ErrorReport, MessageTable) {
  struct Row {
    std::uint16_t code;
    const char* text;
  };
  const std::vector<Row> rows = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {255, "Unprintable error"},
      // Numbers this program never raises.
      {1, "Unprintable error"},
      {6, "Unprintable error"},
      {73, "Unprintable error"},
      {254, "Unprintable error"},
      // Start-up failures.
      {0x9800, "Out of memory"},
      {0x9801, "Requires DOS 2.10 or later"},
      {0x9802, "DOS memory-arena error"},
      {0x9803, "Far heap corrupt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(message_for(row.code), row.text);
  }
}

TEST(ErrorReport, StartupVersionCheck) {
  struct Row {
    int major, minor;
    std::optional<std::string> expected;  // nothing: the run starts
  };
  const std::vector<Row> rows = {
      {1, 0, ""},  // older than 2.0: ends silently
      {1, 99, ""},
      {2, 0, "\r\nRequires DOS 2.10 or later\r\n"},
      {2, 9, "\r\nRequires DOS 2.10 or later\r\n"},
      {2, 10, std::nullopt},
      {2, 11, std::nullopt},
      {3, 0, std::nullopt},
      {6, 22, std::nullopt},
  };
  TempFolder board;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
    BoardRuntime b(board);
    b.platform.set_version(DosVersion{row.major, row.minor});
    EXPECT_EQ(startup_failure(b.platform), row.expected);
  }
}

// The small operations through which each failure of the platform is driven.
enum class Op {
  OpenInput,     // open an existing file on channel 1 for input
  OpenOutput,    // open an existing file on channel 3 for output
  CreateOutput,  // open a file that does not exist yet for output
  Read,          // the first read of an input channel
  WriteOut,      // a full transfer block written out while writing
  CloseInput,    // closing an input channel
  CloseOutput,   // closing an output channel that holds a line
  Delete,        // deleting one existing file
  Rename,        // renaming one existing file
};

const char* name_of(Op op) {
  switch (op) {
    case Op::OpenInput:
      return "open for input";
    case Op::OpenOutput:
      return "open for output";
    case Op::CreateOutput:
      return "create for output";
    case Op::Read:
      return "read";
    case Op::WriteOut:
      return "write-out";
    case Op::CloseInput:
      return "close input";
    case Op::CloseOutput:
      return "close output";
    case Op::Delete:
      return "delete";
    case Op::Rename:
      return "rename";
  }
  return "?";
}

void perform(Runtime& rt, Op op) {
  switch (op) {
    case Op::OpenInput:
      open_channel(rt.channels, "c:\\in.txt", 1, -1, 1);
      return;
    case Op::OpenOutput:
      open_channel(rt.channels, "c:\\out.txt", 3, -1, 2);
      return;
    case Op::CreateOutput:
      open_channel(rt.channels, "c:\\new.txt", 3, -1, 2);
      return;
    case Op::Read:
      open_channel(rt.channels, "c:\\in.txt", 1, -1, 1);
      end_of_file(rt.channels, 1);
      return;
    case Op::WriteOut:
      open_channel(rt.channels, "c:\\out.txt", 3, -1, 2);
      select_output(rt.channels, 3);
      write_text(rt, std::string(600, 'x'), false);
      return;
    case Op::CloseInput:
      open_channel(rt.channels, "c:\\in.txt", 1, -1, 1);
      close_channels(rt.channels, {1});
      return;
    case Op::CloseOutput:
      open_channel(rt.channels, "c:\\out.txt", 3, -1, 2);
      select_output(rt.channels, 3);
      write_text(rt, "line", true);
      close_channels(rt.channels, {3});
      return;
    case Op::Delete:
      delete_matching(rt.channels, "c:\\old.bak");
      return;
    case Op::Rename:
      rename_file(rt.channels, "c:\\in.txt", "c:\\moved.txt");
      return;
  }
}

struct FailureRow {
  Op op;
  PlatformCall service;
  int call;  // which call of the service fails
  PlatformStatus status;
  std::uint16_t expected;
  std::optional<std::size_t> short_write = std::nullopt;
};

// The code raised by the operation with the fault injected; 0 when it succeeds.
std::uint16_t code_raised(const FailureRow& row) {
  TempFolder board;
  board.write("in.txt", "hello\r\n");
  board.write("out.txt", "old contents\r\n");
  board.write("old.bak", "old backup\r\n");
  BoardRuntime b(board);
  b.platform.add(PlannedFailure{row.service, row.call, row.status, row.short_write});
  try {
    perform(b.rt, row.op);
  } catch (const RunError& error) {
    EXPECT_GE(b.platform.calls(row.service), row.call) << "the fault was not reached";
    return error.code;
  }
  return 0;
}

TEST(ErrorReport, PlatformFailuresAndDeviceFaultsGiveTheirRunErrors) {
  using K = FailureKind;
  using F = DeviceFault;
  using S = PlatformCall;
  const auto failed = [](K k) { return PlatformStatus::failed(k); };
  std::vector<FailureRow> rows = {
      // Failure kinds.
      {Op::OpenInput, S::OpenFile, 1, failed(K::PathNotFound), 76},
      {Op::OpenInput, S::OpenFile, 1, failed(K::AccessDenied), 75},
      {Op::OpenInput, S::OpenFile, 1, failed(K::SharingViolation), 70},
      {Op::OpenInput, S::OpenFile, 1, failed(K::LockViolation), 70},
      {Op::OpenInput, S::OpenFile, 1, failed(K::FileNotFound), 53},
      {Op::OpenInput, S::OpenFile, 1, failed(K::NoHandleFree), 53},
      {Op::OpenOutput, S::OpenFile, 1, failed(K::PathNotFound), 76},
      {Op::OpenOutput, S::OpenFile, 1, failed(K::SharingViolation), 70},
      {Op::OpenOutput, S::OpenFile, 1, failed(K::LockViolation), 70},
      {Op::OpenOutput, S::OpenFile, 1, failed(K::AccessDenied), 75},
      {Op::OpenOutput, S::OpenFile, 1, failed(K::NoHandleFree), 67},
      {Op::CreateOutput, S::CreateFile, 1, failed(K::NoDirectoryEntry), 67},
      {Op::CreateOutput, S::CreateFile, 1, failed(K::AccessDenied), 75},
      {Op::CreateOutput, S::CreateFile, 1, failed(K::FileNotFound), 53},
      {Op::CreateOutput, S::CreateFile, 1, failed(K::NoHandleFree), 67},
      {Op::Read, S::Read, 1, failed(K::SharingViolation), 70},
      {Op::Read, S::Read, 1, failed(K::LockViolation), 70},
      {Op::Read, S::Read, 1, failed(K::AccessDenied), 75},
      {Op::WriteOut, S::Write, 1, failed(K::SharingViolation), 70},  // cutting the old contents
      {Op::WriteOut, S::Write, 2, failed(K::LockViolation), 70},
      {Op::WriteOut, S::Write, 2, failed(K::AccessDenied), 75},
      {Op::WriteOut, S::Write, 2, {}, 61, std::size_t{100}},  // a short write: the disk is full
      {Op::CloseInput, S::Close, 1, failed(K::LockViolation), 70},
      {Op::CloseInput, S::Close, 1, failed(K::AccessDenied), 75},
      {Op::CloseOutput, S::Close, 1, failed(K::SharingViolation), 70},
      {Op::CloseOutput, S::Close, 1, failed(K::AccessDenied), 75},
      {Op::CloseOutput, S::Write, 2, failed(K::AccessDenied), 75},
      {Op::CloseOutput, S::SeekToEnd, 1, failed(K::AccessDenied), 63},
      {Op::Delete, S::FindFirst, 1, failed(K::FileNotFound), 53},
      {Op::Delete, S::FindFirst, 1, failed(K::PathNotFound), 53},
      {Op::Delete, S::DeleteFile, 1, failed(K::AccessDenied), 75},
      {Op::Delete, S::DeleteFile, 1, failed(K::FileNotFound), 53},
      {Op::Rename, S::RenameFile, 1, failed(K::FileNotFound), 53},
      {Op::Rename, S::RenameFile, 1, failed(K::PathNotFound), 76},
      {Op::Rename, S::RenameFile, 1, failed(K::AccessDenied), 58},
      {Op::Rename, S::RenameFile, 1, failed(K::NotSameDevice), 74},
      {Op::Rename, S::RenameFile, 1, failed(K::NoHandleFree), 5},
  };
  // Every device fault, through every service the operations call.
  struct FaultCode {
    DeviceFault fault;
    std::uint16_t code;
  };
  const std::vector<FaultCode> faults = {
      {F::WriteProtected, 70}, {F::UnknownUnit, 68},    {F::OutOfPaper, 27},
      {F::WriteFault, 25},     {F::DriveNotReady, 71},  {F::UnknownMedium, 72},
      {F::DeviceNotReady, 24}, {F::GeneralFailure, 57},
  };
  struct Place {
    Op op;
    PlatformCall service;
    int call;
  };
  const std::vector<Place> places = {
      {Op::OpenInput, S::OpenFile, 1},
      {Op::OpenOutput, S::OpenFile, 1},
      {Op::CreateOutput, S::OpenFile, 1},
      {Op::CreateOutput, S::CreateFile, 1},
      {Op::Read, S::Read, 1},
      {Op::WriteOut, S::Write, 1},
      {Op::WriteOut, S::Write, 2},
      {Op::CloseInput, S::Close, 1},
      {Op::CloseOutput, S::Close, 1},
      {Op::CloseOutput, S::SeekToEnd, 1},
      {Op::Delete, S::FindFirst, 1},
      {Op::Delete, S::DeleteFile, 1},
      {Op::Rename, S::RenameFile, 1},
  };
  for (const auto& place : places) {
    for (const auto& f : faults) {
      rows.push_back(
          {place.op, place.service, place.call, PlatformStatus::critical(f.fault), f.code});
    }
  }

  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(name_of(row.op)) + ", service " +
                 std::to_string(static_cast<int>(row.service)) + " call " +
                 std::to_string(row.call) + ", kind " +
                 std::to_string(static_cast<int>(row.status.kind)) + ", fault " +
                 std::to_string(static_cast<int>(row.status.fault)));
    EXPECT_EQ(code_raised(row), row.expected);
  }
}

TEST(ErrorReport, OperationsWithoutFaultsSucceed) {
  for (Op op : {Op::OpenInput, Op::OpenOutput, Op::CreateOutput, Op::Read, Op::WriteOut,
                Op::CloseInput, Op::CloseOutput, Op::Delete, Op::Rename}) {
    SCOPED_TRACE(name_of(op));
    // A fault planned for a call that never comes changes nothing.
    EXPECT_EQ(
        code_raised({op, PlatformCall::FindNext, 99, PlatformStatus::failed(FailureKind::None), 0}),
        0);
  }
}

std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ErrorReport, AddressTableGrowsAndIsDocumented) {
  const std::string doc = read_source_file("docs/error-addresses.md");
  std::vector<std::string> lines;
  std::istringstream in(doc);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);

  unsigned previous = 0;
  for (const auto& info : kStepAddresses) {
    const unsigned offset = static_cast<unsigned>(info.address);
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", kErrorSegment, offset);
    SCOPED_TRACE(address);
    EXPECT_GT(offset, previous) << "addresses grow in program order";
    previous = offset;

    // The row of the table that names this address gives its step and operation.
    const std::string cell = "| " + std::string(address) + " |";
    int found = 0;
    for (const auto& line : lines) {
      if (line.find(cell) == std::string::npos) continue;
      ++found;
      EXPECT_NE(line.find("| " + std::string(info.step) + " |"), std::string::npos) << line;
      EXPECT_NE(line.find(std::string(info.operation)), std::string::npos) << line;
    }
    EXPECT_EQ(found, 1) << "one row of docs/error-addresses.md per address";
  }
}

}  // namespace
}  // namespace kestrune
