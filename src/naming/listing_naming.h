// How a new listing takes the name of the listing a run read: one transaction per
// listing, from the run's renaming of files.bbs to files.bak (begin) to the close of
// the new listing (commit), or to the renaming undone (abandon).
//
// Nothing on the disk changes before the commit: files.bbs goes on naming the listing,
// which is read where it lies, and files.bak is no second name of it while other
// programs may write to it. At the commit the complete, flushed new listing takes the
// name only over the very file read, unchanged (a compare-and-swap), by the first way
// the file system gives:
//
//   exchange  the two names swap their files in one step (renameat2 RENAME_EXCHANGE);
//             the file that came out is checked, then takes the backup's name.
//   replace   no exchange (NFS, CIFS): the listing's file is given the backup's name as
//             a second one (a hard link), the new file is renamed over the listing, and
//             the file read is checked through the backup's name.
//   copy      neither (FAT through FUSE), or links that show other inode numbers
//             (unionfs): the bytes read are written as files.bak, and the new file is
//             renamed over the listing, checked just before.
//
// A change met on the way (another program wrote to the listing, or moved a file over
// it): the names go back where the new listing still bears the name; what another
// program appended to the new listing by name meanwhile then follows the listing's
// own lines, so that it is kept too. Either way the commit says the listing changed,
// and the area is handled again from the listing as it stands. docs/host-mapping.md
// tells each way with what each file system gives it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "naming/new_files.h"
#include "posix/file_attributes.h"
#include "posix/file_state.h"
#include "posix/file_watch.h"
#include "posix/system_calls.h"

namespace kestrune {

// One listing between the run's renaming of it and its new listing's naming.
struct ListingTransaction {
  std::string listing_key;  // the FullPath keys of the listing's name...
  std::string backup_key;   // ...and the backup's
  std::string folder;       // the host folder of both
  std::string listing_name;
  std::string backup_name;
  // The backup given the listing's name back by this run (an area that had only its
  // backup): a new listing replaces no listing there, and keeps none of its owner.
  bool given_back = false;

  // While it is read: the descriptor, and how it stood once opened (the listing's
  // name, a symbolic link not followed, and the file read through it).
  int reading = -1;
  FileState name;
  FileState file;
  bool leased = false;                   // a read lease tells of another process's opens to write
  bool lease_broken = false;             // one came
  FileWatch watch;                       // tells of every process's opens, writes and closes of it
  bool writer_stayed = false;            // a writer held it open all the while the run waited
  std::vector<std::uint8_t> last_bytes;  // its last bytes, up to 4 KiB, as read

  std::string listing_path() const { return folder + "/" + listing_name; }
  std::string backup_path() const { return folder + "/" + backup_name; }
};

class ListingNaming {
 public:
  ListingNaming(HostCalls calls, NewFiles& new_files)
      : calls_(calls), new_files_(new_files), watches_(calls) {}

  // Begins the transaction of a listing renamed to its backup in its folder: only
  // whether the names may change at the commit, asked of the folder. Refused, with
  // errno, where the run's user may not change them; BackupMadeMeanwhile where a file
  // bears the backup's name on the disk though the run found it free.
  enum class Begun { Begun, Refused, BackupMadeMeanwhile };
  Begun begin(ListingTransaction transaction);
  // Ends it without a naming: nothing on the disk changed, so nothing is undone.
  void abandon(const std::string& listing_key) { open_.erase(listing_key); }
  // A listing that rename_back made from its backup, with no listing to replace.
  void note_given_back(const std::string& listing_key) { given_back_.insert(listing_key); }

  // The transaction whose listing or backup bears the name, or any in the folder
  // where `folder` is given; null where none.
  bool any_open() const { return !open_.empty(); }
  ListingTransaction* touching(const std::string& key, const std::string* folder = nullptr);
  ListingTransaction* by_listing(const std::string& listing_key);
  ListingTransaction* by_backup(const std::string& backup_key);
  ListingTransaction* read_through(int fd);

  // The listing opened for reading through `fd`. A writer that holds it open (a
  // shell's `>>` between its open and its first write) is waited for, a while, before
  // its state is taken: how it stands then is what the new listing is made from and
  // what it may replace.
  void start_reading(ListingTransaction& transaction, int fd);
  void stop_reading(int fd);
  // Whether another program changed the listing read through `fd` since it was
  // opened; `view_cut`: the read of its bytes laid in memory was cut short.
  bool changed_since_opened(int fd, bool view_cut);
  // What the new listing keeps of the one read: its owner, group, bits and ACL; of a
  // symbolic link's, its owner, group and bits.
  std::optional<FileAttributes> attributes_of_read(const ListingTransaction& transaction) const;

  struct Committed {
    PlatformStatus status;
    bool backup_named = false;  // files.bak names the listing read
    int error_number = 0;       // of a refusal: the errno that the file system gave
    bool backup_made = false;   // files.bak is a new file, a copy of the bytes read
  };
  // The complete, flushed new file `fd` takes the listing's name over the file read,
  // where that is unchanged; on success the transaction ends. PlatformStatus::changed()
  // where it changed: the listing's name then bears a whole listing with every line
  // another program gave it. A refusal of the file system leaves the names as they were.
  Committed commit(int fd, NewFile& file, bool view_cut);

 private:
  class Commit;
  bool take_lease(ListingTransaction& transaction, int fd, long longest_wait);
  void wait_for_writers(ListingTransaction& transaction);
  bool intact(ListingTransaction& transaction, bool view_cut);
  bool still_as_read(const ListingTransaction& transaction, bool bytes_only = false) const;
  // intact and still_as_read together: nothing tells of a change since it was read.
  bool unchanged_since_read(ListingTransaction& transaction, bool view_cut,
                            bool bytes_only = false);

  HostCalls calls_;
  NewFiles& new_files_;
  FileWatches watches_;  // of every listing read: it outlives their transactions
  std::map<std::string, ListingTransaction> open_;  // by the FullPath key of the listing
  std::set<std::string> given_back_;
  bool leases_heard_ = false;  // a broken lease's signal no longer ends the process
};

}  // namespace kestrune
