/*
 * Turns a failed run's error, a code plus the address of the step, into words for the operator:
 * cause, step, remedy and drive note. diagnostic_of puts the parts together: step_words finds the
 * address in a table and says which file the step concerns, the caller's lookups add the host path
 * and the drive's mapping, and what_to_do picks the remedy. A cause told by the host outranks the
 * error code there, and several codes are refined by the address, since one code can arise at
 * different steps. No state is kept between calls, and the area may be null.
 */
#include "app/diagnostics.h"

#include <array>
#include <cstdio>

#include "app/wording.h"
#include "errors/error_report.h"
#include "errors/message_table.h"
#include "listing/board_files.h"
#include "listing/step_addresses.h"

namespace kestrune {

namespace {

// The remedy of a diagnostic whose cause a line before it gave.
constexpr std::string_view kExplained = "the line above says why, and what to do";

// Four hex digits, a colon, four more and the ending null fill the ten bytes exactly, as in
// 1F6B:00C0; snprintf would cut a longer text rather than overrun the buffer.
std::string address_text(Address address) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", kErrorSegment, static_cast<unsigned>(address));
  return text;
}

bool at_address(const RunError& error, Address address) {
  return error.address == address;
}

bool ends_in_separator(std::string_view prefix) {
  return !prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/');
}

// The first test that matches gives the remedy, so the order decides between faults that occur
// together. The last text, which recites the naming rules, is for a prefix in which none of the
// pitfalls tested before it shows.
std::string prefix_remedy(const AreaNames* area) {
  if (area == nullptr) return "correct the area prefix in the control file";
  const std::string& prefix = area->prefix;
  if (prefix.find_first_of("*?") != std::string::npos) {
    return "the area prefix '" + prefix + "' holds a wildcard (* or ?), which is refused";
  }
  // Has to come before the colon test: the mark's three bytes push the drive's colon in EF BB BF
  // c: from index 1 to index 4, where that test would take it for a second prefix.
  if (prefix.starts_with("\xEF\xBB\xBF")) {
    return "the area prefix begins with a byte-order mark: save the control file without one";
  }
  if (prefix.find(':', 2) != std::string::npos) {
    return "the area prefix '" + prefix +
           "' holds a colon after its drive letter: are two prefixes run together on a line "
           "that ends in LF alone?";
  }
  if (!ends_in_separator(prefix)) {
    return "the area prefix '" + prefix + "' does not end in \\; write it as " + prefix + "\\";
  }
  if (prefix.starts_with('/') || prefix.starts_with('~')) {
    return "the area prefix '" + prefix +
           "' looks like a host path; write the board's name for it, such as c:\\bbs\\utils\\";
  }
  return "the area prefix '" + prefix +
         "' is no valid DOS name: at most 8 characters before the dot of each part, one dot, "
         "none of \" + , ; < = > [ ] |, a colon only after the drive letter, 129 characters "
         "in all";
}

// A host path as a shell takes it: quoted where it holds more than plain characters.
std::string shell_word(const std::string& path) {
  // An empty path counts as not plain, so it becomes '' and still stands as one word. A ~ is
  // outside the set too, so it is quoted and the shell does not expand it.
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+:@%,") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  // Inside single quotes the quote itself cannot be escaped, so each one closes the quoting, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : path)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The words for a refusal whose cause the host told; empty where it told none.
std::string cause_words(const RunError& error, const AreaNames* area, const RefusalFacts& facts) {
  // Each case but None returns its words; None leaves the switch, and the empty string then sends
  // what_to_do on to the error code.
  switch (error.cause) {
    case RefusalCause::None:
      break;
    case RefusalCause::FolderNotWritable:
    case RefusalCause::FolderNotSearchable: {
      const bool search = error.cause == RefusalCause::FolderNotSearchable;
      const std::string who = !facts.folder_access.empty()
                                  ? facts.folder_access
                                  : std::string("the user running kestrune may not ") +
                                        (search ? "search" : "write to") + " the folder";
      return who + (search ? ": the run reaches no name in a folder it may not search: give "
                             "that user search permission on it (chmod u+x, or g+x with the "
                             "user in its group)"
                           : ": give that user write permission on the folder (chown it to "
                             "the user, or chmod g+w with the user in its group), or run "
                             "kestrune as the folder's owner");
    }
    case RefusalCause::FileReadOnly: {
      const bool backup = at_address(error, at::DeleteBackup);
      std::string words = backup ? "files.bak is read-only (its owner-write bit is clear), and "
                                   "a run never deletes a read-only backup"
                                 : "the file is read-only (its owner-write bit is clear)";
      words += ": make it writable";
      // The command is added only when paths are known, since make_writable_command would give a
      // bare chmod u+w for an empty list.
      if (!facts.read_only.empty()) words += ": " + make_writable_command(facts.read_only);
      return words + (backup ? ", or move files.bak away" : "");
    }
    case RefusalCause::ReadOnlyMount:
      return "the file system that holds it is mounted read-only: mount it read-write (mount -o "
             "remount,rw), or remove the area from the control file";
    case RefusalCause::LockedElsewhere:
      return "another process holds a lock on the file (fcntl): let it finish (lslocks or "
             "fuser names it), then run again; the area keeps its listing";
    case RefusalCause::DiskFull:
      return "the disk is full (no free space or no free inode, or the user's quota is used "
             "up): free some (df -h, df -i); the area keeps its previous listing";
    case RefusalCause::FileTooLarge:
      return "the file reached the file-size limit of this process (ulimit -f, or LimitFSIZE= "
             "of a systemd unit), not a full disk: raise or remove the limit; the area keeps "
             "its previous listing";
    case RefusalCause::FileUnchangeable:
      return "the file is immutable or append-only (chattr +i or +a, which lsattr shows), so "
             "no one may rename, replace or delete it, root neither: chattr -i -a it, or move "
             "it away; the area keeps its listing";
    case RefusalCause::BrokenLink:
      // The renaming gives the backup's name; every other step, the listing's.
      if (area != nullptr && at_address(error, at::RenameListing)) {
        return area->backup_path +
               " is a symbolic link that leads nowhere, and a run never writes over it: "
               "remove the link and run again";
      }
      // Without an area there is no path to show, so a general word takes its place; a null area
      // at the renaming step ends here too.
      return (area != nullptr ? area->listing_path : std::string("the listing")) +
             " is a symbolic link that leads nowhere, and a run makes no new listing over "
             "it: remove the link (or make it lead to the listing) and run again";
  }
  return {};
}

}  // namespace

std::string make_writable_command(const std::vector<std::string>& host_paths) {
  std::string command = "chmod u+w";
  for (const std::string& path : host_paths)
    command += " " + shell_word(path);
  return command;
}

StepWords step_words(Address address) {
  for (const StepAddress& step : kStepAddresses) {
    if (step.address == address) return {step.words, step.subject};
  }
  // An address the table lacks still gives a usable verb; with no subject, diagnostic_of names no
  // file and looks nothing up.
  return {"running", StepSubject::None};
}

std::string what_to_do(const RunError& error, const AreaNames* area, const RefusalFacts& facts) {
  // The host's cause is more exact than the code, which can cover several, so the code is
  // consulted only when these words are empty.
  if (std::string words = cause_words(error, area, facts); !words.empty()) return words;
  switch (error.code) {
    case err::kPathNotFound:
      if (at_address(error, at::OpenControlFile)) {
        return "no such folder: the control file is opus/kestrune.ctl in the folder of drive C";
      }
      return "no such folder: create it, or correct or remove the area in the control file";
    case err::kBadFileNameOrNumber:
      // The same code means a missing control file at one step and a missing listing at another;
      // at other addresses the break leads to the general pointer at the end.
      if (at_address(error, at::ControlEndOfFile)) {
        return "the control file is missing or cannot be opened: make it, one area prefix per "
               "line, each ending in \\";
      }
      if (at_address(error, at::ReaderEndOfFile)) {
        return "the area has neither files.bbs nor files.bak (an empty files.bbs is left "
               "there): put its listing there, or remove the area from the control file";
      }
      break;
    case err::kBadFileName:
      return prefix_remedy(area);
    case err::kDeviceUnavailable:
      return "no such drive";
    case err::kPathFileAccessError:
      // The code alone does not tell the file: deleting concerns files.bak, opening or closing the
      // new listing its folder, opening the backup the old listing. Other addresses get the
      // general text below.
      if (at_address(error, at::DeleteBackup)) {
        return "files.bak is read-only (its owner-write bit is clear), or its folder is not "
               "writable: make them writable (chmod u+w) or move files.bak away";
      }
      if (at_address(error, at::OpenListing) || at_address(error, at::CloseAreaChannels)) {
        return "the new listing cannot be made there: the folder must be writable";
      }
      // The run reads its listing under the backup's name: the file opened there is
      // files.bbs as it was, which the operator finds under that name.
      if (at_address(error, at::OpenBackup)) {
        return "the listing must be a plain file the run may read: files.bbs, which the run "
               "reads as files.bak once it bears that name, or files.bak where the area has "
               "no files.bbs; a FIFO, a device or a folder is none: put the listing itself "
               "there";
      }
      return "the host refused access: the file must be a plain file the run may read";
    case err::kFileAlreadyExists:
      return "files.bak exists and is no plain file the run may replace (a folder, or a "
             "file no search finds), or the folder is not writable: move it away, or make "
             "the folder writable";
    case err::kPermissionDenied:
      if (at_address(error, at::OpenControlFile)) {
        return "another kestrune run (or kestrune --check) is using the board: try again "
               "when it has ended";
      }
      return "another program holds the file locked, or the disk is write-protected";
    case err::kDiskFull:
      return "the disk is full: free some space; the area keeps its previous listing";
    case err::kInputPastEnd:
      return "the control file ends with a line of spaces only: remove that line";
    case err::kIllegalFunctionCall:
      // Relies on the order of the reader's addresses: whatever lies from ReaderEndOfFile to
      // ReaderBuildKey, both included, is taken for a step of reading the listing.
      if (error.address >= at::ReaderEndOfFile && error.address <= at::ReaderBuildKey) {
        return "a line of the listing, or an entry with its continuation lines, is longer "
               "than 32,766 bytes";
      }
      break;
    case err::kOutOfStringSpace:
    case err::kOutOfMemory:
      return "not enough memory for the listing";
    case err::kTooManyFiles:
      return "no more files can be opened";
    case err::kDiskNotReady:
    case err::kDiskMediaError:
    case err::kDeviceIoError:
    case err::kDeviceFault:
    case err::kDeviceTimeout:
      return "the disk failed: see the system log (dmesg) before the next run";
    default:
      break;
  }
  // Reached by codes without a case and by cases whose address tests all failed, so an error
  // without words of its own still gets a pointer.
  return "docs/error-addresses.md in kestrune's documentation names the step at the address";
}

// lookup must be callable when the step names a file, and drive_note when lookup returns a drive,
// because calling an empty std::function throws.
Diagnostic diagnostic_of(const RunError& error, const AreaNames* area, bool explained,
                         const HostLookup& lookup, const DriveNoteLookup& drive_note,
                         const RefusalFacts& facts) {
  const StepWords words = step_words(error.address);
  std::string name;
  // With a null area, the three area subjects leave the name empty, and the step then reads as its
  // verb alone.
  switch (words.subject) {
    case StepSubject::ControlFile:
      name = kControlFilePath;
      break;
    case StepSubject::Area:
      if (area != nullptr) name = "area " + shown_prefix(area->prefix);
      break;
    case StepSubject::Backup:
      if (area != nullptr) name = area->backup_path;
      break;
    case StepSubject::Listing:
      if (area != nullptr) name = area->listing_path;
      break;
    case StepSubject::None:
      break;
  }
  Diagnostic diagnostic;
  diagnostic.cause =
      std::string(message_for(error.code)) + " (" + address_text(error.address) + ")";
  diagnostic.step = std::string(words.doing);
  if (!name.empty()) diagnostic.step += " " + name;
  // An area's name here starts with the word "area" and is no board file name, so it is not looked
  // up. The view points into name, which must stay unchanged until the lookup is done.
  const std::string_view looked_up =
      words.subject == StepSubject::Area ? "" : std::string_view(name);
  const NameOnHost on_host = looked_up.empty() ? NameOnHost{} : lookup(looked_up);
  if (!on_host.host_path.empty()) diagnostic.step += " (host " + on_host.host_path + ")";
  // The file list comes after every area: its failure names what --all-files gave.
  const bool file_list = error.address >= at::FileListOpen && error.address <= at::FileListClose;
  if (explained) {
    diagnostic.remedy = std::string(kExplained);
  } else if (file_list) {
    diagnostic.remedy =
        "every area is sorted, but the file list is not written: the file that "
        "--all-files names needs a folder that exists and that the run may write to";
  } else {
    diagnostic.remedy = what_to_do(error, area, facts);
  }
  // A failure to find a name may come from the drive it is on: say how that is set.
  // A drive mapped wrongly is always worth a word; drive C as the working directory
  // only where a name was not found.
  const bool drive_matters =
      error.code == err::kPathNotFound || error.code == err::kDeviceUnavailable ||
      (error.code == err::kBadFileNameOrNumber && at_address(error, at::ControlEndOfFile));
  // Drive 0 comes from a name the lookup refused or from no lookup at all; there is then no
  // mapping to ask about.
  if (on_host.drive != 0) {
    const DriveNote note = drive_note(on_host.drive);
    // For a full disk, then, a note shows only if its fault flag is set; for a path not found, any
    // note with text does.
    if (!note.text.empty() && (note.fault || drive_matters)) diagnostic.drive_note = note.text;
  }
  return diagnostic;
}

}  // namespace kestrune
