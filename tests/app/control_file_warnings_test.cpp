// Warnings about the control file: from its bytes (a byte-order mark, lone LF line
// ends unless they end items) and from each item (empty, without its trailing
// separator, a host path), each with its remedy.
#include "app/control_file_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

using Lines = std::vector<std::string>;

// The warnings are compared whole, so a change in their wording has to be made here as well.
const std::string kBom =
    "kestrune: warning: c:\\opus\\kestrune.ctl begins with a byte-order mark (EF BB BF), "
    "which becomes part of its first area prefix; save it without one (in vi: :set nobomb)";
const std::string kLoneLf =
    "kestrune: warning: c:\\opus\\kestrune.ctl has lines ending in LF without CR, which run "
    "together into one area prefix; convert it to CR LF line ends once (unix2dos, of the "
    "Debian package dos2unix) or run kestrune --lf-ends-lines";

// One warning of a kind is given however often its cause occurs: the file with two LF line ends
// expects a single kLoneLf.
TEST(ControlFileWarnings, TheBytesOfTheFile) {
  struct Row {
    const char* what;
    std::string bytes;
    bool lf_ends_lines;
    Lines warnings;
  };
  // An LF counts as lone when no CR stands right before it, so one at the very start counts too.
  // Bytes after a Ctrl-Z are not looked at. With both faults the byte-order mark comes first, and
  // the comparison keeps that order. The mark is a literal of its own because a hex escape takes
  // as many hex digits as follow, and the "c" of "c:" is one.
  const std::vector<Row> rows = {
      {"CR LF line ends", "c:\\a\\\r\nc:\\b\\\r\n", false, {}},
      {"lone CR line ends", "c:\\a\\\rc:\\b\\\r", false, {}},
      {"an empty file", "", false, {}},
      {"LF line ends", "c:\\a\\\nc:\\b\\\n", false, {kLoneLf}},
      {"one LF among CR LF", "c:\\a\\\r\nc:\\b\\\n", false, {kLoneLf}},
      {"an LF first", "\nc:\\a\\\r\n", false, {kLoneLf}},
      {"LF line ends that end items", "c:\\a\\\nc:\\b\\\n", true, {}},
      {"an LF after the Ctrl-Z is no text", "c:\\a\\\r\n\x1a\n", false, {}},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "c:\\a\\\r\n",
       false,
       {kBom}},
      {"both",
       "\xEF\xBB\xBF"
       "c:\\a\\\n",
       false,
       {kBom, kLoneLf}},
      {"a byte-order mark further on is text", "c:\\a\\\r\n\xEF\xBB\xBF", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(control_file_byte_warnings(row.bytes, row.lf_ends_lines), row.warnings);
  }
}

// The host-path flag and the board name are inputs here, so the rows can combine them freely
// without a drive mapping.
TEST(ControlFileWarnings, EachItem) {
  // The shared opening of the expected texts; the 3 in them is the item number passed to
  // item_warnings below.
  const std::string about = "kestrune: warning: c:\\opus\\kestrune.ctl ";
  struct Row {
    std::string item;
    bool host_path;
    std::string board_name;
    Lines warnings;
  };
  // A forward slash at the end counts as a separator, so "c:/bbs/utils/" gets no warning. An empty
  // item gets its own warning and not a second one about the separator. A host path with a known
  // board name is told the exact replacement; "~/bbs/utils" has none, so it gets general advice,
  // followed by the warning about its missing separator.
  const std::vector<Row> rows = {
      {"c:\\bbs\\utils\\", false, "", {}},
      {"c:/bbs/utils/", false, "", {}},
      {"",
       false,
       "",
       {about + "has an empty item 3 (a blank line or a comma too many), which names "
                "files.bbs in the current folder of the current drive; remove it"}},
      {"c:\\bbs\\games",
       false,
       "",
       {about + "item 3 'c:\\bbs\\games' does not end in \\, so its files are "
                "c:\\bbs\\gamesfiles.bbs and c:\\bbs\\gamesfiles.bak; write it as "
                "c:\\bbs\\games\\"}},
      {"/srv/bbs/bbs/utils/",
       true,
       "c:\\bbs\\utils\\",
       {about + "item 3 '/srv/bbs/bbs/utils/' looks like a host path; area prefixes are the "
                "board's names: write it as c:\\bbs\\utils\\"}},
      {"~/bbs/utils",
       true,
       "",
       {about + "item 3 '~/bbs/utils' looks like a host path; area prefixes are the board's "
                "names, such as c:\\bbs\\utils\\, on the drives mapped with -C, --drive or "
                "KESTRUNE_DRIVE_<L>",
        about + "item 3 '~/bbs/utils' does not end in \\, so its files are "
                "~/bbs/utilsfiles.bbs and ~/bbs/utilsfiles.bak; write it as ~/bbs/utils\\"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    EXPECT_EQ(item_warnings(row.item, 3, row.host_path, row.board_name), row.warnings);
  }
}

}  // namespace
}  // namespace kestrune
