// The listings a run has taken away from their names (rename_file of a listing to its
// backup in the same folder). The listing's file is given the backup's name as a
// second one (a hard link), so that its own name never stands empty while the area is
// handled; where no second name can be had, the names change at the close, back to
// back. Each stays here until a new listing takes the name over the file read
// (naming/listing_swap.h) or rename_back gives the backup's name up.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "naming/listing_swap.h"
#include "naming/new_files.h"
#include "posix/file_attributes.h"
#include "posix/file_state.h"
#include "posix/system_calls.h"

namespace kestrune {

struct ListingAway {
  std::string listing_key;  // the FullPath keys of the listing's name...
  std::string backup_key;   // ...and the backup's
  FileState given;          // the file as it was taken away
  ReadListing read;         // where it lies, and how it stood when it was opened
  int reading = -1;         // the descriptor it is read through
  bool leased = false;      // a read lease on it tells of another process's opens to write
  bool lease_broken = false;
  // The backup given the listing's name back by this run (an area that had only its
  // backup): a new listing replaces no listing there, and keeps none of its owner.
  bool given_back = false;
};

class ListingsAway {
 public:
  ListingsAway(HostCalls calls, NewFiles& new_files) : calls_(calls), swap_(calls, new_files) {}

  // Takes the listing at `listing_path` away to `backup_path` in its folder. Whether
  // the file got the second name; errno tells why not where it is refused.
  enum class Taken { Linked, Late, Refused };
  Taken take_away(const std::string& listing_key, const std::string& backup_key,
                  const std::string& listing_path, const std::string& backup_path,
                  const std::string& folder);

  ListingAway* by_listing(const std::string& listing_key);
  ListingAway* by_backup(const std::string& backup_key);
  ListingAway* read_through(int fd);

  // The listing opened for reading through `fd`: how it stands now is what the new
  // listing is made from, and what it may replace.
  void start_reading(ListingAway& away, int fd);
  void stop_reading(int fd);
  // Whether another program changed the listing read through `fd` since it was opened;
  // `view_cut`: the read of its bytes laid in memory was cut short.
  bool changed_since_opened(int fd, bool view_cut);
  // What the new listing keeps of the one read: its owner, group, bits and ACL; of a
  // symbolic link's, its owner, group and bits.
  std::optional<FileAttributes> attributes_of_read(const ListingAway& away) const;

  // The complete, flushed new file `fd` takes the name of the listing `key` (see
  // ListingSwap::name_over); on success the listing is no longer away.
  PlatformStatus name_over(int fd, NewFile& file, bool view_cut);
  // rename_back of a listing away: the backup's second name goes where it still names
  // the file it was given. Whether it went.
  bool give_up(const std::string& listing_key);
  // A listing that rename_back made from its backup, with no listing to replace.
  void note_given_back(const std::string& listing_key) { given_back_.insert(listing_key); }

 private:
  bool intact(ListingAway& away, bool view_cut);
  bool link_while_named(const std::string& old_path, const std::string& new_path);

  HostCalls calls_;
  ListingSwap swap_;
  std::map<std::string, ListingAway> away_;  // by the FullPath key of the listing
  std::set<std::string> given_back_;
  bool leases_heard_ = false;  // a broken lease's signal no longer ends the process
};

}  // namespace kestrune
