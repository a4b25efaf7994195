/*
 * Builds a small board of areas in a temporary folder, runs the program over it inside the test
 * process, and judges what the run left on disk. A plan is written with write_to, a plain run
 * sorts that copy, and learn_sorted_from keeps the result as the measure for later boards. The
 * checks return their findings as text, empty when nothing is wrong, so a test can compare with ""
 * and show the rest.
 */
#include "reliability/sweep_board.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "console/stream_console.h"
#include "host/dos_wildcard.h"
#include "host/host_platform.h"
#include "listing/run_driver.h"
#include "platform/bytes.h"
#include "runtime/runtime.h"
#include "support/doubles/console_doubles.h"

namespace kestrune::test {

namespace fs = std::filesystem;

namespace {

// A listing of many entries, most with continuation lines, in no order.
std::string big_listing() {
  // The fixed seed gives the same bytes each time, so a reference board and the boards compared
  // with it start from equal listings.
  std::mt19937 random(1234);
  std::string out = " A header line\r\n";
  for (int i = 0; i < 120; ++i) {
    std::string name;
    for (int c = 0; c < 8; ++c)
      name.push_back(static_cast<char>('A' + random() % 26));
    out += name + ".ZIP  entry " + std::to_string(i) + "\r\n";
    // The remainder is 0, 1 or 2, so an entry has at most two continuation lines.
    for (auto k = random() % 3; k > 0; --k)
      out += std::string(13, ' ') + "more about it\r\n";
  }
  return out;
}

std::string contents(const fs::path& path) {
  return TempFolder::read_path(path);
}

}  // namespace

SweepBoard::SweepBoard() {
  // The last value of each row, the sorted text, stays empty until learn_sorted_from fills it. The
  // area "bak" has no listing: its previous text lies under the backup's name.
  areas_ = {
      {"one", "files.bbs", "files.bak", "ZIP.EXE  Archiver\r\n header\r\nARC.EXE  Archiver\r\n",
       "OLD.ZIP  the old backup\r\n", true, ""},
      {"big", "files.bbs", "files.bak", big_listing(), "", true, ""},
      {"new", "files.bbs", "files.bak",
       "B.ZIP  b\r\n" + std::string(13, ' ') + "b goes on\r\nA.ZIP  a\r\n", "", true, ""},
      {"bak", "files.bbs", "files.bak", "Y.ZIP  only\r\nX.ZIP  a backup\r\n", "", false, ""},
  };
}

void SweepBoard::write_to(const TempFolder& folder) const {
  std::string control;
  for (const SweepArea& a : areas_) {
    control += "c:\\" + a.folder + "\\\r\n";
    if (a.has_listing) {
      folder.write(a.folder + "/" + a.listing, a.previous);
      if (!a.old_backup.empty()) folder.write(a.folder + "/" + a.backup, a.old_backup);
    } else {
      folder.write(a.folder + "/" + a.backup, a.previous);
    }
  }
  folder.write("opus/kestrune.ctl", control);
}

// Needs a folder that write_to filled and a run has since sorted; read earlier, it would take the
// unsorted text as the measure.
void SweepBoard::learn_sorted_from(const TempFolder& folder) {
  for (SweepArea& a : areas_)
    a.sorted = folder.read(a.folder + "/" + a.listing);
}

std::string SweepBoard::check_kept(const TempFolder& folder, bool crashed) const {
  std::string wrong;
  for (const SweepArea& a : areas_) {
    const fs::path dir = folder.path() / a.folder;
    const fs::path listing = dir / a.listing;
    const fs::path backup = dir / a.backup;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      // A crash may leave a file that no search can see, for the next run to remove.
      const bool unseen = crashed && !is_short_name(upper_ascii(name));
      if (name != a.listing && name != a.backup && !unseen) {
        wrong += a.folder + ": a stray " + name + "; ";
      }
    }
    // Only an area that began without a listing may end without one, and only while its backup
    // still holds the first bytes.
    const bool untouched_without_listing = !a.has_listing && !fs::exists(listing) &&
                                           fs::exists(backup) && contents(backup) == a.previous;
    if (fs::exists(listing)) {
      const std::string now = contents(listing);
      if (now != a.previous && now != a.sorted)
        wrong += a.folder + ": a listing neither old nor sorted; ";
    } else if (untouched_without_listing) {
      // as it was
    } else {
      wrong += a.folder + ": no listing; ";
    }
    if (fs::exists(backup)) {
      const std::string now = contents(backup);
      // The sorted text is allowed too, since a further run backs up a listing that is already
      // sorted.
      if (now != a.previous && now != a.sorted && now != a.old_backup) {
        wrong += a.folder + ": a backup that is no listing of the area; ";
      }
    }
  }
  return wrong;
}

std::string SweepBoard::check_sorted(const TempFolder& folder) const {
  std::string wrong;
  for (const SweepArea& a : areas_) {
    const fs::path dir = folder.path() / a.folder;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Both names must be there, so a missing listing is reported here and the comparison below can
    // pass over it.
    std::vector<std::string> expected{a.backup, a.listing};
    std::sort(expected.begin(), expected.end());
    if (names != expected) wrong += a.folder + ": not just the listing and its backup; ";
    if (fs::exists(dir / a.listing) && contents(dir / a.listing) != a.sorted) {
      wrong += a.folder + ": not sorted; ";
    }
  }
  return wrong;
}

std::string run_in_process(Platform& platform, Warnings* warnings) {
  RecordingOutput output;
  StreamConsole console(output);
  FakeKeyboard keyboard;
  Runtime rt(platform, console, keyboard, {}, warnings);
  run(rt);
  return output.bytes();
}

std::string run_in_process(const TempFolder& board, const SystemCalls& calls, Warnings* warnings) {
  // Drive C is the board's folder, so "c:\one\" in the control file leads to its subfolder "one".
  HostPlatform host({{'C', board.path().string()}}, board.path().string(), calls);
  return run_in_process(host, warnings);
}

}  // namespace kestrune::test
