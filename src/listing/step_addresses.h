// The fixed address (OOOO of the error report) of every operation the run performs.
//
// The values grow in program order. docs/error-addresses.md lists this table for
// operators; a test keeps the two in step.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "errors/run_error.h"

namespace kestrune {

namespace at {
// Each constant here is paired with one row of kStepAddresses, which holds its step, words and
// screen place. A new operation needs both, and a value that keeps the order. Being inline
// constexpr, the constants can be included in many source files without clashing and used in
// constant expressions.
inline constexpr Address InstallTrap{0x0010};
inline constexpr Address ClearScreen{0x0020};
inline constexpr Address BannerMove1{0x0030};
inline constexpr Address BannerTitle{0x0038};
inline constexpr Address BannerMove2{0x0040};
inline constexpr Address BannerAuthor{0x0048};
inline constexpr Address BannerMove3{0x0050};
inline constexpr Address BannerSysop{0x0058};
inline constexpr Address BannerMove4{0x0060};
inline constexpr Address BannerBoard{0x0068};
inline constexpr Address OpenControlFile{0x0070};
// The area loop starts here. Steps 5 to 5.10 repeat for each area, so the values grow within one
// pass and then return to 0x0080. An address therefore names the operation, not the area it was
// working on.
inline constexpr Address ControlEndOfFile{0x0080};
inline constexpr Address ReadAreaPrefix{0x0090};
inline constexpr Address FormBackupPath{0x00A0};
inline constexpr Address FormListingPath{0x00A8};
inline constexpr Address DeleteBackup{0x00B0};
// The rename turns the old listing into the backup, which frees the listing's name for the file
// created at OpenListing. It has to come after DeleteBackup, which clears the backup's name, and
// before OpenBackup, which reads the entries back from the renamed file.
inline constexpr Address RenameListing{0x00C0};
inline constexpr Address OpenBackup{0x00D0};
inline constexpr Address OpenListing{0x00E0};
inline constexpr Address ProgressMove{0x00F0};
inline constexpr Address ProgressSorting{0x00F8};
inline constexpr Address ProgressPath{0x0100};
// Making the padding and writing it have separate addresses, here and in the completion line, so a
// report can tell a failure to build the string from a failure to write it.
inline constexpr Address ProgressSpaces{0x0108};
inline constexpr Address ProgressSpacesWrite{0x0110};
inline constexpr Address ReaderEndOfFile{0x0120};
inline constexpr Address ReaderReadLine{0x0128};
inline constexpr Address ReaderJoinContinuation{0x0130};
// Pass-through lines go to the new listing while the backup is still being read, so these two
// operations have the listing as their subject although they belong to reading step 5.8.
inline constexpr Address ReaderSelectPassThrough{0x0138};
inline constexpr Address ReaderWritePassThrough{0x0140};
inline constexpr Address ReaderStoreEntry{0x0148};
inline constexpr Address ReaderBuildKey{0x0150};
// Upkeep runs once the entries are read and before they are ordered, so that added entries are
// sorted with the rest. It shares step number 5.8 with the reader, and only the address tells them
// apart.
inline constexpr Address UpkeepEntries{0x0158};
inline constexpr Address WriterOrder{0x0160};
inline constexpr Address WriterSelect{0x0168};
inline constexpr Address WriterWriteEntry{0x0170};
inline constexpr Address CloseAreaChannels{0x0180};
// The five file list operations are 2 apart so that they fit between 0x0180 and 0x0190; at the
// spacing of 8 used elsewhere, only 0x0188 would lie between those two.
inline constexpr Address FileListOpen{0x0184};
inline constexpr Address FileListReadArea{0x0186};
inline constexpr Address FileListSelect{0x0188};
inline constexpr Address FileListWrite{0x018A};
inline constexpr Address FileListClose{0x018C};
inline constexpr Address CloseControlFile{0x0190};
// The move goes to column 18 of the progress line's row. "Sorting " starts at column 10 and takes
// 8 columns, so "completed" begins where the path began. Its 9 letters and the 20 spaces then
// cover columns 18 to 46. A change to the progress text or its column has to be matched here.
inline constexpr Address CompletionMove{0x01A0};
inline constexpr Address CompletionWrite{0x01A8};
inline constexpr Address CompletionSpaces{0x01B0};
inline constexpr Address CompletionSpacesWrite{0x01B8};
inline constexpr Address EndRunClose{0x01C0};
// This is the close that follows a report, while EndRunClose is the close of a run that reached
// step 8. Both have the same operator's words, so the address and the step "-" are what
// distinguish them.
inline constexpr Address ReportEndingClose{0x01D0};
}  // namespace at

// What an operation works on, for the operator's words.
enum class StepSubject { None, ControlFile, Area, Backup, Listing };

// Rows of the table are filled by position, so the order of these fields matters: swapping two of
// the text fields would still compile and would mix up the words. Row and column come last because
// their defaults let most rows leave them out.
struct StepAddress {
  Address address;
  // The step is kept as text because it is a label: as numbers, "5.10" (closing the area's
  // channels) would equal "5.1" (reading a prefix), and "-" would have no value.
  std::string_view step;       // the run's step that holds the operation
  std::string_view operation;  // what the operation does (docs/error-addresses.md)
  // Several operations may share the same words, as steps 1 to 3 all say "showing the banner".
  // With a subject other than None the phrase is left open for that subject to complete it; with
  // None it has to read as complete.
  std::string_view words;      // the operator's words for it: "renaming" the subject
  // This is the file or area the words refer to, which need not be the one being changed: ordering
  // the entries names the backup, since they were read from it.
  StepSubject subject;
  // Where a move of the cursor puts it on the screen (0 for none): row, then column.
  int row = 0;
  // It is set together with row, and only for the cursor moves. The numbers repeat those in the
  // operation text, so both have to be changed together.
  int column = 0;
};

// The size is written out and has to follow the rows. One row too many does not compile, but one
// too few may leave a blank last element instead of an error. Rows stand in the order of the
// constants above.
inline constexpr std::array<StepAddress, 48> kStepAddresses{{
    {at::InstallTrap, "1", "install the error trap", "showing the banner", StepSubject::None},
    {at::ClearScreen, "2", "clear the screen", "showing the banner", StepSubject::None},
    {at::BannerMove1, "3", "move the cursor to row 10, column 10", "showing the banner",
     StepSubject::None, 10, 10},
    {at::BannerTitle, "3", "write the program title", "showing the banner", StepSubject::None},
    {at::BannerMove2, "3", "move the cursor to row 11, column 10", "showing the banner",
     StepSubject::None, 11, 10},
    {at::BannerAuthor, "3", "write the author line", "showing the banner", StepSubject::None},
    {at::BannerMove3, "3", "move the cursor to row 12, column 10", "showing the banner",
     StepSubject::None, 12, 10},
    {at::BannerSysop, "3", "write the sysop line", "showing the banner", StepSubject::None},
    {at::BannerMove4, "3", "move the cursor to row 13, column 16", "showing the banner",
     StepSubject::None, 13, 16},
    {at::BannerBoard, "3", "write the board line", "showing the banner", StepSubject::None},
    {at::OpenControlFile, "4", "open the control file on channel 1", "opening",
     StepSubject::ControlFile},
    {at::ControlEndOfFile, "5", "end-of-file test of the control file", "reading",
     StepSubject::ControlFile},
    {at::ReadAreaPrefix, "5.1", "read the next area prefix", "reading an area prefix from",
     StepSubject::ControlFile},
    {at::FormBackupPath, "5.2", "form the backup path", "forming the file names of",
     StepSubject::Area},
    {at::FormListingPath, "5.2", "form the listing path", "forming the file names of",
     StepSubject::Area},
    {at::DeleteBackup, "5.3", "delete the old backup", "deleting", StepSubject::Backup},
    {at::RenameListing, "5.4", "rename the listing to the backup", "renaming",
     StepSubject::Listing},
    {at::OpenBackup, "5.5", "open the backup on channel 2", "opening", StepSubject::Backup},
    {at::OpenListing, "5.6", "open the new listing on channel 3", "creating", StepSubject::Listing},
    {at::ProgressMove, "5.7", "move the cursor to row 15, column 10",
     "showing the progress line of", StepSubject::Listing, 15, 10},
    {at::ProgressSorting, "5.7", "write \"Sorting \"", "showing the progress line of",
     StepSubject::Listing},
    {at::ProgressPath, "5.7", "write the listing path", "showing the progress line of",
     StepSubject::Listing},
    {at::ProgressSpaces, "5.7", "make the 10 trailing spaces", "showing the progress line of",
     StepSubject::Listing},
    {at::ProgressSpacesWrite, "5.7", "write the trailing spaces and the line end",
     "showing the progress line of", StepSubject::Listing},
    {at::ReaderEndOfFile, "5.8", "end-of-file test of the backup", "reading", StepSubject::Backup},
    {at::ReaderReadLine, "5.8", "read a line of the backup", "reading", StepSubject::Backup},
    {at::ReaderJoinContinuation, "5.8", "join a continuation line to its entry", "reading",
     StepSubject::Backup},
    {at::ReaderSelectPassThrough, "5.8", "select channel 3 for a pass-through line",
     "writing a header line to", StepSubject::Listing},
    {at::ReaderWritePassThrough, "5.8", "write a pass-through line", "writing a header line to",
     StepSubject::Listing},
    {at::ReaderStoreEntry, "5.8", "store an entry line", "reading", StepSubject::Backup},
    {at::ReaderBuildKey, "5.8", "build the entry's sort key", "reading", StepSubject::Backup},
    {at::UpkeepEntries, "5.8", "add entries for unlisted files, leave out those whose file is gone",
     "keeping up the entries of", StepSubject::Area},
    {at::WriterOrder, "5.9", "order the entries", "ordering the entries of", StepSubject::Backup},
    {at::WriterSelect, "5.9", "select channel 3 for an entry", "writing", StepSubject::Listing},
    {at::WriterWriteEntry, "5.9", "write an entry with its continuation lines", "writing",
     StepSubject::Listing},
    {at::CloseAreaChannels, "5.10", "close channels 2 and 3", "closing", StepSubject::Listing},
    {at::FileListOpen, "6", "open the file list on channel 4", "writing the file list",
     StepSubject::None},
    {at::FileListReadArea, "6", "read an area's listing on channel 5 for the file list",
     "writing the file list", StepSubject::None},
    {at::FileListSelect, "6", "select channel 4 for a line of the file list",
     "writing the file list", StepSubject::None},
    {at::FileListWrite, "6", "write a line of the file list", "writing the file list",
     StepSubject::None},
    {at::FileListClose, "6", "close channel 4", "writing the file list", StepSubject::None},
    {at::CloseControlFile, "6", "close channel 1", "closing", StepSubject::ControlFile},
    {at::CompletionMove, "7", "move the cursor to row 15, column 18", "showing the completion line",
     StepSubject::None, 15, 18},
    {at::CompletionWrite, "7", "write \"completed\"", "showing the completion line",
     StepSubject::None},
    {at::CompletionSpaces, "7", "make the 20 trailing spaces", "showing the completion line",
     StepSubject::None},
    {at::CompletionSpacesWrite, "7", "write the trailing spaces and the line end",
     "showing the completion line", StepSubject::None},
    {at::EndRunClose, "8", "end of the run: close the channels still open",
     "closing the files at the end of the run", StepSubject::None},
    {at::ReportEndingClose, "-", "ending after a report: close the channels still open",
     "closing the files at the end of the run", StepSubject::None},
}};

// Where the move of the cursor at `address` puts it on the screen.
constexpr std::pair<int, int> screen_place(Address address) {
  // The search goes through the rows in order and returns the first match, so an address should
  // occur once. For BannerMove4 it returns {13, 16}. Being constexpr, it can also be evaluated at
  // compile time.
  for (const StepAddress& step : kStepAddresses) {
    if (step.address == address) return {step.row, step.column};
  }
  // An address without a row gives the same {0, 0} as a row that moves no cursor, such as
  // BannerTitle, so a caller can't tell a missing row from an operation without a place.
  return {0, 0};
}

}  // namespace kestrune
