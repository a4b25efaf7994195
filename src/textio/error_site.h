// ErrorLocation: the fixed address (OOOO) of every operation the run performs.
//
// The values grow in program order. docs/error-addresses.md lists this table for
// operators; a test keeps the two in step.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrune {

// SSSS: one value for the whole run.
inline constexpr std::uint16_t kErrorSegment = 0x1F6B;

// Each step of the run starts at a multiple of 0x10, and further operations of the same step
// follow 8 apart: step 5.7 runs from 0x00F0 over 0x00F8 to 0x0110, and step 5.8 starts at 0x0120.
// A new operation needs a value between those of its neighbours, a row in kSiteTable and one in
// the operators' table. Renumbering an old one changes the address that its failures report.
enum class Site : std::uint16_t {
  // The value a Runtime starts with, before its first call of now. It has no row in kSiteTable, so
  // a lookup by site must cope with finding nothing.
  None = 0x0000,
  InstallTrap = 0x0010,
  ClearScreen = 0x0020,
  BannerMove1 = 0x0030,
  BannerTitle = 0x0038,
  BannerMove2 = 0x0040,
  BannerAuthor = 0x0048,
  BannerMove3 = 0x0050,
  BannerSysop = 0x0058,
  BannerMove4 = 0x0060,
  BannerBoard = 0x0068,
  OpenControlFile = 0x0070,
  ControlEndOfFile = 0x0080,
  ReadAreaPrefix = 0x0090,
  FormBackupPath = 0x00A0,
  FormListingPath = 0x00A8,
  DeleteBackup = 0x00B0,
  RenameListing = 0x00C0,
  OpenBackup = 0x00D0,
  OpenListing = 0x00E0,
  ProgressMove = 0x00F0,
  ProgressSorting = 0x00F8,
  ProgressPath = 0x0100,
  // Making the spaces and writing them are separate sites, so a failure to build the string can be
  // told from a refused write.
  ProgressSpaces = 0x0108,
  ProgressSpacesWrite = 0x0110,
  ReaderEndOfFile = 0x0120,
  ReaderReadLine = 0x0128,
  ReaderJoinContinuation = 0x0130,
  ReaderSelectPassThrough = 0x0138,
  ReaderWritePassThrough = 0x0140,
  ReaderStoreEntry = 0x0148,
  ReaderBuildKey = 0x0150,
  WriterOrder = 0x0160,
  WriterSelect = 0x0168,
  WriterWriteEntry = 0x0170,
  CloseAreaChannels = 0x0180,
  CloseControlFile = 0x0190,
  CompletionMove = 0x01A0,
  CompletionWrite = 0x01A8,
  CompletionSpaces = 0x01B0,
  CompletionSpacesWrite = 0x01B8,
  // close_all sets this one site again before each channel it closes, so the address alone does
  // not tell which channel failed.
  EndRunClose = 0x01C0,
  // end_after_report shows the first error with its own address; failures of the closing that
  // follows carry this one instead.
  ReportEndingClose = 0x01D0,
};

// The step is text because it holds values such as "5.10" and "-". Comparing it does not give
// program order, since "5.10" sorts before "5.2" as text; the site value does.
struct SiteInfo {
  Site site;
  std::string_view step;       // the run's step that holds the operation
  std::string_view operation;  // what the operation does
};

// The rows follow the order of the enumerators, without None. The size is written out, so it must
// change with the rows: a 43rd row would not compile, but with a row too few the last element
// would silently become Site::None with empty texts.
inline constexpr std::array<SiteInfo, 42> kSiteTable{{
    {Site::InstallTrap, "1", "install the error trap"},
    {Site::ClearScreen, "2", "clear the screen"},
    {Site::BannerMove1, "3", "move the cursor to row 10, column 10"},
    {Site::BannerTitle, "3", "write the program title"},
    {Site::BannerMove2, "3", "move the cursor to row 11, column 10"},
    {Site::BannerAuthor, "3", "write the author line"},
    {Site::BannerMove3, "3", "move the cursor to row 12, column 10"},
    {Site::BannerSysop, "3", "write the sysop line"},
    {Site::BannerMove4, "3", "move the cursor to row 13, column 16"},
    {Site::BannerBoard, "3", "write the board line"},
    {Site::OpenControlFile, "4", "open the control file on channel 1"},
    {Site::ControlEndOfFile, "5", "end-of-file test of the control file"},
    {Site::ReadAreaPrefix, "5.1", "read the next area prefix"},
    {Site::FormBackupPath, "5.2", "form the backup path"},
    {Site::FormListingPath, "5.2", "form the listing path"},
    {Site::DeleteBackup, "5.3", "delete the old backup"},
    {Site::RenameListing, "5.4", "rename the listing to the backup"},
    {Site::OpenBackup, "5.5", "open the backup on channel 2"},
    {Site::OpenListing, "5.6", "open the new listing on channel 3"},
    {Site::ProgressMove, "5.7", "move the cursor to row 15, column 10"},
    {Site::ProgressSorting, "5.7", "write \"Sorting \""},
    {Site::ProgressPath, "5.7", "write the listing path"},
    {Site::ProgressSpaces, "5.7", "make the 10 trailing spaces"},
    {Site::ProgressSpacesWrite, "5.7", "write the trailing spaces and the line end"},
    {Site::ReaderEndOfFile, "5.8", "end-of-file test of the backup"},
    {Site::ReaderReadLine, "5.8", "read a line of the backup"},
    {Site::ReaderJoinContinuation, "5.8", "join a continuation line to its entry"},
    {Site::ReaderSelectPassThrough, "5.8", "select channel 3 for a pass-through line"},
    {Site::ReaderWritePassThrough, "5.8", "write a pass-through line"},
    {Site::ReaderStoreEntry, "5.8", "store an entry line"},
    {Site::ReaderBuildKey, "5.8", "build the entry's sort key"},
    {Site::WriterOrder, "5.9", "order the entries"},
    {Site::WriterSelect, "5.9", "select channel 3 for an entry"},
    {Site::WriterWriteEntry, "5.9", "write an entry with its continuation lines"},
    {Site::CloseAreaChannels, "5.10", "close channels 2 and 3"},
    {Site::CloseControlFile, "6", "close channel 1"},
    {Site::CompletionMove, "7", "move the cursor to row 15, column 18"},
    {Site::CompletionWrite, "7", "write \"completed\""},
    {Site::CompletionSpaces, "7", "make the 20 trailing spaces"},
    {Site::CompletionSpacesWrite, "7", "write the trailing spaces and the line end"},
    {Site::EndRunClose, "8", "end of the run: close the channels still open"},
    {Site::ReportEndingClose, "-", "ending after a report: close the channels still open"},
}};

}  // namespace kestrune
