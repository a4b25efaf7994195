// The operator's line after an error report: what failed, the step in words, the
// file as the run named it with its host path, and what to do about it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "listing/run_observer.h"
#include "listing/step_addresses.h"
#include "platform/host_view.h"

namespace kestrune {

// Where a board name lies: its drive letter (0 when the name rule refuses it) and
// its host path (empty when it cannot be told).
struct NameOnHost {
  char drive = 0;
  std::string host_path;
};
using HostLookup = std::function<NameOnHost(std::string_view name)>;
// What may be wrong with how a drive letter is mapped (HostView::drive_note).
using DriveNoteLookup = std::function<DriveNote(char letter)>;

// What the host tells of a refusal beyond its cause, for the remedy's words.
struct RefusalFacts {
  // Who may write to the folder ("the user bbs running kestrune may not write to ...").
  std::string folder_access;
  // The host paths of the area's files that are read-only and need their owner-write
  // bit for a run.
  std::vector<std::string> read_only;
};

// The operator's line after a report, in its parts: the cause ("Path not found
// (1F6B:00C0)"), the step with its file ("renaming c:\bbs\gone\files.bbs (host
// /srv/bbs/bbs/gone/files.bbs)"), the remedy ("no such folder: create it, ...") and
// what may be wrong with the drive's mapping, where that matters.
struct Diagnostic {
  std::string cause;
  std::string step;
  std::string remedy;
  std::string drive_note;  // empty where there is nothing to say

  // The words after the cause and step: the remedy (or `remedy` in its place, where
  // given), then the drive's note.
  std::string what_to_do(const std::string& remedy_instead = {}) const {
    const std::string& words = remedy_instead.empty() ? remedy : remedy_instead;
    return drive_note.empty() ? words : words + "; " + drive_note;
  }
  // "Path not found (1F6B:00C0) renaming ...: no such folder; ...".
  std::string text(const std::string& remedy_instead = {}) const {
    return cause + " " + step + ": " + what_to_do(remedy_instead);
  }
  // "kestrune: error: " and the text, as standard error shows it.
  std::string line() const { return "kestrune: error: " + text(); }
};

// The diagnostic for a run that ended with the report of `error`, in `area` or (null)
// outside one. `explained`: a line before it said why and what to do, so it does not
// guess at a cause.
Diagnostic diagnostic_of(const RunError& error, const AreaNames* area, bool explained,
                         const HostLookup& lookup, const DriveNoteLookup& drive_note,
                         const RefusalFacts& facts = {});
// Its line: "kestrune: error: Path not found (1F6B:00C0) renaming c:\bbs\gone\files.bbs
// (host /srv/bbs/bbs/gone/files.bbs): no such folder; ...".
inline std::string diagnostic_line(const RunError& error, const AreaNames* area, bool explained,
                                   const HostLookup& lookup, const DriveNoteLookup& drive_note,
                                   const RefusalFacts& facts = {}) {
  return diagnostic_of(error, area, explained, lookup, drive_note, facts).line();
}

// What the run does at an address, in words ("renaming"), and the file it does it to:
// the control file, the area's backup or listing, or none.
struct StepWords {
  std::string_view doing;
  StepSubject subject;
};
StepWords step_words(Address address);

// What to do about a failure: the cause in a few words and the remedy. Where the host
// told the cause (error.cause), it is named as what it is.
std::string what_to_do(const RunError& error, const AreaNames* area,
                       const RefusalFacts& facts = {});

// "chmod u+w /srv/bbs/games/files.bak": the command that makes the files writable.
std::string make_writable_command(const std::vector<std::string>& host_paths);

}  // namespace kestrune
