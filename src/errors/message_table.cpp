/*
 * Finds the report text of an error code by a linear search through a constant table. The views
 * point at string literals, so they stay valid for the whole run. A code without an entry gets the
 * same text as code 255.
 */
#include "errors/message_table.h"

#include <algorithm>
#include <array>
#include <utility>

#include "errors/run_error.h"

namespace kestrune {

namespace {
// The search stops at the first match, so each code needs a single row, in no particular order.
// Two codes may share a text, as 7 and 0x9800 do. The count is part of the type and must grow with
// a new row; a count set too high would add rows with code 0 and an empty text.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 29> kMessages{{
    {err::kIllegalFunctionCall, "Illegal function call"},
    {err::kOutOfMemory, "Out of memory"},
    {err::kOutOfStringSpace, "Out of string space"},
    {err::kDeviceTimeout, "Device timeout"},
    {err::kDeviceFault, "Device fault"},
    {err::kOutOfPaper, "Out of paper"},
    {err::kBadFileNameOrNumber, "Bad file name or number"},
    {err::kFileNotFound, "File not found"},
    {err::kBadFileMode, "Bad file mode"},
    {err::kFileAlreadyOpen, "File already open"},
    {err::kDeviceIoError, "Device I/O error"},
    {err::kFileAlreadyExists, "File already exists"},
    {err::kDiskFull, "Disk full"},
    {err::kInputPastEnd, "Input past end of file"},
    {err::kBadRecordNumber, "Bad record number"},
    {err::kBadFileName, "Bad file name"},
    {err::kTooManyFiles, "Too many files"},
    {err::kDeviceUnavailable, "Device unavailable"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kDiskNotReady, "Disk not ready"},
    {err::kDiskMediaError, "Disk-media error"},
    {err::kRenameAcrossDisks, "Rename across disks"},
    {err::kPathFileAccessError, "Path/File access error"},
    {err::kPathNotFound, "Path not found"},
    {err::kUnprintable, "Unprintable error"},
    {err::kStartupOutOfMemory, "Out of memory"},
    {err::kStartupDosVersion, "Requires DOS 2.10 or later"},
    {err::kStartupMemoryArena, "DOS memory-arena error"},
    {err::kStartupFarHeap, "Far heap corrupt"},
}};
}  // namespace

std::string_view message_for(std::uint16_t code) {
  auto it = std::find_if(kMessages.begin(), kMessages.end(),
                         [code](const auto& entry) { return entry.first == code; });
  // Code 6, for example, has no row and gets the fallback instead of an empty view.
  return it != kMessages.end() ? it->second : "Unprintable error";
}

}  // namespace kestrune
