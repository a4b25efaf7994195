// The diagnostic line after a report: every address of the run has its step in words;
// the line names the file as the run named it and its host path, says what to do, and
// adds the drive's note where the mapping may be the cause.
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/step_addresses.h"

namespace kestrune {
namespace {

// The loop treats "running" as the wording of an address that has no words, so a step added to
// kStepAddresses without an entry in step_words fails here.
TEST(Diagnostics, EveryAddressOfTheRunHasItsStepInWords) {
  for (const StepAddress& step : kStepAddresses) {
    // The trace puts the step's operation into the failure message, since the check itself prints
    // no address.
    SCOPED_TRACE(step.operation);
    EXPECT_NE(step_words(step.address).doing, "running") << "an address without words";
  }
  // The loop shows only that words exist; these checks pin which words and which subject a step
  // gets, one step for each of listing, backup and control file.
  EXPECT_EQ(step_words(at::RenameListing).doing, "renaming");
  EXPECT_EQ(step_words(at::RenameListing).subject, StepSubject::Listing);
  EXPECT_EQ(step_words(at::DeleteBackup).subject, StepSubject::Backup);
  EXPECT_EQ(step_words(at::OpenControlFile).subject, StepSubject::ControlFile);
}

TEST(Diagnostics, TheLineNamesTheFileItsHostPathTheRemedyAndTheDriveWhereItMatters) {
  // The order is prefix, backup, listing: the rows below expect the second name when a backup is
  // deleted and the third when a listing is renamed.
  const AreaNames gone{"c:\\bbs\\gone\\", "c:\\bbs\\gone\\files.bak", "c:\\bbs\\gone\\files.bbs"};
  // This prefix lacks its closing backslash, so prefix and file name run together: c:\bbs\games
  // and files.bak give c:\bbs\gamesfiles.bak. The row that uses it expects the remedy to quote the
  // prefix and show it with the backslash added.
  const AreaNames games{"c:\\bbs\\games", "c:\\bbs\\gamesfiles.bak", "c:\\bbs\\gamesfiles.bbs"};
  std::vector<std::string> looked_up;
  const HostLookup lookup = [&](std::string_view name) {
    looked_up.emplace_back(name);
    return NameOnHost{'C', "/srv/bbs/" + std::string(name.substr(3))};
  };
  struct Row {
    const char* what;
    RunError error;
    const AreaNames* area;
    DriveNote note;
    std::string line;
  };
  // The flag decides when the note is added. With false it appears for the missing folder and the
  // missing control file, but not for the read-only backup; with true it appears for the read-only
  // backup too.
  const DriveNote working_directory{"drive C is the working directory", false};
  const DriveNote not_a_folder{"KESTRUNE_DRIVE_C=/x is not a folder", true};
  // Each expected line is compared whole, so a change of wording or punctuation in the diagnostic
  // must be made here as well. The control file row has no area and still names a file, so that
  // name cannot come from AreaNames. The last row has neither area nor file: it shows no host
  // path, and no drive note even though its note has the flag set.
  const std::vector<Row> rows = {
      {"a missing folder, and the drive that may be why",
       {err::kPathNotFound, at::RenameListing},
       &gone,
       working_directory,
       "kestrune: error: Path not found (1F6B:00C0) renaming c:\\bbs\\gone\\files.bbs (host "
       "/srv/bbs/bbs\\gone\\files.bbs): no such folder: create it, or correct or remove the "
       "area in the control file; drive C is the working directory"},
      {"a read-only backup: the default drive is no cause",
       {err::kPathFileAccessError, at::DeleteBackup},
       &gone,
       working_directory,
       "kestrune: error: Path/File access error (1F6B:00B0) deleting c:\\bbs\\gone\\files.bak "
       "(host /srv/bbs/bbs\\gone\\files.bak): files.bak is read-only (its owner-write bit is "
       "clear), or its folder is not writable: make them writable (chmod u+w) or move "
       "files.bak away"},
      {"a drive mapped wrongly is always named",
       {err::kPathFileAccessError, at::DeleteBackup},
       &gone,
       not_a_folder,
       "kestrune: error: Path/File access error (1F6B:00B0) deleting c:\\bbs\\gone\\files.bak "
       "(host /srv/bbs/bbs\\gone\\files.bak): files.bak is read-only (its owner-write bit is "
       "clear), or its folder is not writable: make them writable (chmod u+w) or move "
       "files.bak away; KESTRUNE_DRIVE_C=/x is not a folder"},
      {"no control file",
       {err::kBadFileNameOrNumber, at::ControlEndOfFile},
       nullptr,
       working_directory,
       "kestrune: error: Bad file name or number (1F6B:0080) reading c:\\opus\\kestrune.ctl "
       "(host /srv/bbs/opus\\kestrune.ctl): the control file is missing or cannot be opened: "
       "make it, one area prefix per line, each ending in \\; drive C is the working "
       "directory"},
      {"a prefix without its backslash",
       {err::kBadFileName, at::DeleteBackup},
       &games,
       {},
       "kestrune: error: Bad file name (1F6B:00B0) deleting c:\\bbs\\gamesfiles.bak (host "
       "/srv/bbs/bbs\\gamesfiles.bak): the area prefix 'c:\\bbs\\games' does not end in \\; "
       "write it as c:\\bbs\\games\\"},
      {"a failure at the end of the run, outside any area",
       {err::kDiskFull, at::EndRunClose},
       nullptr,
       not_a_folder,
       "kestrune: error: Disk full (1F6B:01C0) closing the files at the end of the run: the "
       "disk is full: free some space; the area keeps its previous listing"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The note callback must be asked about 'C', the letter the lookup returns, although the names
    // spell the drive in lower case. Where it is not called, the check inside it does not run, and
    // the comparison of the whole line has to show that the note is absent.
    const std::string line = diagnostic_line(row.error, row.area, false, lookup, [&](char letter) {
      EXPECT_EQ(letter, 'C');
      return row.note;
    });
    EXPECT_EQ(line, row.line);
  }
  // The name of an area's files is formed from its prefix: no host path to look up.
  looked_up.clear();
  // An error while forming the names has no finished file name to report, so the line is expected
  // to name the area by its prefix.
  const std::string forming =
      diagnostic_line({err::kIllegalFunctionCall, at::FormBackupPath}, &gone, false, lookup,
                      [](char) { return DriveNote{}; });
  // Only the opening is compared; the advice after the last colon may change without breaking this
  // test.
  EXPECT_TRUE(
      forming.starts_with("kestrune: error: Illegal function call (1F6B:00A0) forming "
                          "the file names of area c:\\bbs\\gone\\: "))
      << forming;
  // This depends on the clear above: the lookup writes to the same vector for the rows too, and
  // their names would still be in it.
  EXPECT_TRUE(looked_up.empty());
}

// Where the host told why it refused, the line names that cause and its remedy, in
// place of the words that guess among several.
TEST(Diagnostics, ACauseTheHostToldIsNamedAsWhatItIs) {
  const AreaNames area{"c:\\area\\", "c:\\area\\files.bak", "c:\\area\\files.bbs"};
  // The same facts go to every row, so the cause in the RunError, not the presence of a fact, has
  // to select what is said.
  RefusalFacts facts;
  facts.folder_access =
      "the user bbs running kestrune may not write to /srv/bbs/area (owner root, mode 0755, "
      "drwxr-xr-x)";
  // The second path holds a space. The expected chmod command puts quotes around that path alone,
  // so that a shell takes it as one argument.
  facts.read_only = {"/srv/bbs/area/files.bak", "/srv/bbs/area/my files.bbs"};
  struct Row {
    RunError error;
    std::string words;
  };
  // Some rows share code and step and differ only in the cause: kPermissionDenied at RenameListing
  // gives the folder's access for FolderNotWritable, but the mount for ReadOnlyMount. In the
  // BrokenLink row the step deletes the backup, yet the words must name the listing, files.bbs.
  // The OpenBackup row without a cause keeps the general words for that step.
  const std::vector<Row> rows = {
      {{err::kPermissionDenied, at::RenameListing, RefusalCause::FolderNotWritable},
       facts.folder_access + ": give that user write permission on the folder"},
      {{err::kPathFileAccessError, at::OpenBackup, RefusalCause::FolderNotSearchable},
       facts.folder_access + ": the run reaches no name in a folder it may not search: give "
                             "that user search permission on it (chmod u+x"},
      {{err::kPathFileAccessError, at::DeleteBackup, RefusalCause::FileReadOnly},
       "files.bak is read-only (its owner-write bit is clear), and a run never deletes a "
       "read-only backup: make it writable: chmod u+w /srv/bbs/area/files.bak "
       "'/srv/bbs/area/my files.bbs', or move files.bak away"},
      {{err::kPermissionDenied, at::RenameListing, RefusalCause::ReadOnlyMount},
       "the file system that holds it is mounted read-only"},
      {{err::kPermissionDenied, at::OpenBackup, RefusalCause::LockedElsewhere},
       "another process holds a lock on the file (fcntl)"},
      {{err::kPathFileAccessError, at::OpenBackup},
       "the listing must be a plain file the run may read: files.bbs, which the run reads as "
       "files.bak once it bears that name"},
      {{err::kDiskFull, at::OpenListing, RefusalCause::DiskFull},
       "the disk is full (no free space or no free inode"},
      {{err::kDiskFull, at::WriterWriteEntry, RefusalCause::FileTooLarge},
       "the file reached the file-size limit of this process (ulimit -f"},
      {{err::kFileAlreadyExists, at::DeleteBackup, RefusalCause::BrokenLink},
       "c:\\area\\files.bbs is a symbolic link that leads nowhere"},
  };
  for (const Row& row : rows) {
    const std::string words = what_to_do(row.error, &area, facts);
    // The rows hold only the start of the advice, some cut inside a parenthesis, so text after
    // that point is not checked here.
    EXPECT_TRUE(words.starts_with(row.words)) << words;
    // The guess about a locked file must not appear anywhere in the advice, not even after a
    // correct opening.
    EXPECT_EQ(words.find("another program holds the file locked"), std::string::npos);
  }
  // Without a cause the words stay those of the RunError.
  EXPECT_EQ(what_to_do({err::kPermissionDenied, at::RenameListing}, &area, facts),
            "another program holds the file locked, or the disk is write-protected");
}

}  // namespace
}  // namespace kestrune
