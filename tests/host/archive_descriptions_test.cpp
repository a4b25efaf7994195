// The descriptions in archives, as the host reads them with libarchive: every kind of
// archive it reads with and without a FILE_ID.DIZ, and the damaged and hostile ones,
// which give no description, only a problem, in bounded time.
#include "host/archive_descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/system_calls.h"
#include "support/fixtures/test_archives.h"

namespace kestrune {
namespace {

using Outcome = ArchiveDescription::Outcome;
using test::bsdtar_archive;
using test::lha_archive;
using test::Member;

// Gives the parser a fresh reader for each call, so no state passes from one archive to the next.
// The string is viewed in place and not copied here; a temporary passed as the argument lives
// until the full expression ends, which covers the call.
ArchiveDescription read(const std::string& bytes, ArchiveBounds bounds = {}) {
  const auto reader = make_archive_reader(posix_system_calls(), bounds);
  // The length goes along with the pointer because archive bytes contain zeros, so nothing may
  // treat them as a C string.
  return reader->description_in(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Carriage returns, line feeds and the closing 0x1A byte are part of the expected text: the tests
// compare the whole string, so a reader that trims or converts it fails. The hex escape must stay
// last, since a following hex digit would be taken into it.
const std::string kDiz = "SUPERTOOL 2.0\r\nA tool that does everything.\r\n\x1A";

class ArchiveDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KESTRUNE_ARCHIVES
    // A skip in SetUp keeps the test body from running. An undefined KESTRUNE_ARCHIVES counts as 0
    // in the condition, so such a build skips too.
    GTEST_SKIP() << "built without libarchive";
#endif
  }
};

TEST_F(ArchiveDescriptions, EveryKindWithAndWithoutItsDescription) {
  // Another member comes first, so the reader has to step over it to reach the description.
  const std::vector<Member> with = {{"TOOL.EXE", "MZ tool"}, {"FILE_ID.DIZ", kDiz}};
  const std::vector<Member> without = {{"TOOL.EXE", "MZ tool"}, {"README.TXT", "read me"}};
  struct Row {
    const char* kind;
    std::string with;
    std::string without;
  };
  // The helpers build both archives of a row from the same two member lists, so within a row only
  // the second member differs. All archives exist before the first check runs.
  const std::vector<Row> rows = {
      {"zip", bsdtar_archive(with, "--format zip"), bsdtar_archive(without, "--format zip")},
      {"7z", bsdtar_archive(with, "--format 7zip"), bsdtar_archive(without, "--format 7zip")},
      {"tar", bsdtar_archive(with, "--format ustar"), bsdtar_archive(without, "--format ustar")},
      {"tar.gz", bsdtar_archive(with, "--format ustar --gzip"),
       bsdtar_archive(without, "--format ustar --gzip")},
      {"tar.bz2", bsdtar_archive(with, "--format pax --bzip2"),
       bsdtar_archive(without, "--format pax --bzip2")},
      {"tar.xz", bsdtar_archive(with, "--format ustar --xz"),
       bsdtar_archive(without, "--format ustar --xz")},
      {"cpio", bsdtar_archive(with, "--format cpio"), bsdtar_archive(without, "--format cpio")},
      {"ar", bsdtar_archive(with, "--format ar"), bsdtar_archive(without, "--format ar")},
      {"iso9660", bsdtar_archive(with, "--format iso9660"),
       bsdtar_archive(without, "--format iso9660")},
      {"lha", lha_archive(with), lha_archive(without)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const ArchiveDescription found = read(row.with);
    EXPECT_EQ(found.outcome, Outcome::Found) << found.problem;
    EXPECT_EQ(found.text, kDiz);
    EXPECT_EQ(found.member, "FILE_ID.DIZ");
    const ArchiveDescription none = read(row.without);
    EXPECT_EQ(none.outcome, Outcome::NotFound) << none.problem;
    EXPECT_EQ(none.text, "");
  }
}

TEST_F(ArchiveDescriptions, NamesAndPlacesThatCountOrNot) {
  struct Row {
    const char* what;
    std::vector<Member> members;
    Outcome outcome;
    std::string text;
  };
  // DESC.SDI is a fallback: with both present FILE_ID.DIZ wins although it comes second, so a
  // reader may not stop at the first DESC.SDI. A name may start with ./ but may not leave the top:
  // in SUB/../../FILE_ID.DIZ the first .. cancels SUB and the second climbs out. An empty
  // description still counts as found, so callers must look at the outcome and not at the text.
  const std::vector<Row> rows = {
      {"lower case", {{"file_id.diz", "lower"}}, Outcome::Found, "lower"},
      {"behind ./", {{"./FILE_ID.DIZ", "dotted"}}, Outcome::Found, "dotted"},
      {"DESC.SDI alone", {{"DESC.SDI", "sdi"}}, Outcome::Found, "sdi"},
      {"FILE_ID.DIZ before DESC.SDI",
       {{"DESC.SDI", "sdi"}, {"FILE_ID.DIZ", "diz"}},
       Outcome::Found,
       "diz"},
      {"in a folder: another file's", {{"SUB/FILE_ID.DIZ", "inner"}}, Outcome::NotFound, ""},
      {"climbing", {{"../FILE_ID.DIZ", "out"}}, Outcome::Refused, ""},
      {"climbing from a folder", {{"SUB/../../FILE_ID.DIZ", "out"}}, Outcome::Refused, ""},
      {"an empty one", {{"FILE_ID.DIZ", ""}}, Outcome::Found, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ArchiveDescription found = read(bsdtar_archive(row.members, "--format zip"));
    EXPECT_EQ(found.outcome, row.outcome) << found.problem;
    EXPECT_EQ(found.text, row.text);
    if (row.outcome == Outcome::Refused) {
      EXPECT_NE(found.problem.find("outside the archive"), std::string::npos) << found.problem;
    }
  }
}

TEST_F(ArchiveDescriptions, NoArchiveHoldsNone) {
  // These inputs have to end as NotFound and not as Refused, because an ordinary file is no
  // damaged archive. The #mtree text matters most: libarchive knows that format, a plain listing
  // of file names, so the reader must not take it for an archive.
  for (const std::string& bytes :
       {std::string("just a text file\r\n"), std::string(100'000, 'x'), std::string(1, '\0'),
        std::string("#mtree\n./etc/passwd type=file\n"), std::string()}) {
    // Twenty characters keep the 100,000-byte input out of the trace; on the empty string
    // substr(0, 20) is valid and gives an empty one.
    SCOPED_TRACE(bytes.substr(0, 20));
    const ArchiveDescription found = read(bytes);
    EXPECT_EQ(found.outcome, Outcome::NotFound) << found.problem;
    EXPECT_EQ(found.text, "");
  }
}

TEST_F(ArchiveDescriptions, DamagedAndHostileArchivesGiveAProblemAndNoText) {
  const std::vector<Member> with = {{"TOOL.EXE", std::string(50'000, 'T')}, {"FILE_ID.DIZ", kDiz}};
  const std::string zip = bsdtar_archive(with, "--format zip");
  const std::string tar = bsdtar_archive(with, "--format ustar");
  struct Row {
    const char* what;
    std::string bytes;
    std::string problem;  // a part of the problem's words
  };
  // The tar is cut at 30,000 bytes, inside the 50,000 bytes of TOOL.EXE, so the damage shows
  // before the description is reached. The limit in the expected message is 16384 bytes, so the
  // first oversized row, with one byte more, is the smallest description refused.
  const std::vector<Row> rows = {
      {"a zip cut short in its description", zip.substr(0, zip.size() / 2), "cannot be read"},
      {"a tar cut short", tar.substr(0, 30'000), "damaged"},
      {"a description past the bounds",
       bsdtar_archive({{"FILE_ID.DIZ", std::string(kMaxDescriptionFileBytes + 1, 'D')}},
                      "--format zip"),
       "larger than 16384 bytes"},
      {"a description past the bounds, its size unknown until read",
       bsdtar_archive({{"FILE_ID.DIZ", std::string(kMaxDescriptionFileBytes * 4, 'D')}},
                      "--format ustar --gzip"),
       "larger than 16384 bytes"},
      {"an encrypted one",
       bsdtar_archive({{"FILE_ID.DIZ", kDiz}},
                      "--format zip --options zip:encryption=zipcrypt --passphrase secret"),
       "encrypted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ArchiveDescription found = read(row.bytes);
    EXPECT_EQ(found.outcome, Outcome::Refused);
    // A refusal may not hand over the part that was read before the problem appeared.
    EXPECT_EQ(found.text, "");
    EXPECT_NE(found.problem.find(row.problem), std::string::npos) << found.problem;
  }
}

TEST_F(ArchiveDescriptions, ABombIsGivenUpWhenItsTimeIsOver) {
  // 64 MiB of zeros, in a compressed stream of some 60 KiB, before the description:
  // reaching the description means inflating them all.
  const std::string bomb = bsdtar_archive(
      {{"ZEROS.BIN", std::string(64 << 20, '\0')}, {"FILE_ID.DIZ", kDiz}}, "--format ustar --gzip");
  // Makes sure the input really is small: under 1 MiB packed against 67,108,864 bytes unpacked.
  // Otherwise a limit on input size would do as well as one on time.
  ASSERT_LT(bomb.size(), 1u << 20);
  EXPECT_EQ(read(bomb).outcome, Outcome::Found) << "given time, it is read";
  // Two members are far below 10,000, so the one millisecond is the bound that ends this read. The
  // same bytes were found under the default bounds just above.
  const ArchiveDescription given_up = read(bomb, {.members = 10'000, .milliseconds = 1});
  EXPECT_EQ(given_up.outcome, Outcome::Refused);
  EXPECT_NE(given_up.problem.find("too long"), std::string::npos) << given_up.problem;
}

TEST_F(ArchiveDescriptions, AnArchiveOfMoreMembersThanTheBoundBeforeItsDescription) {
  std::vector<Member> many;
  for (int i = 0; i < 20; ++i)
    many.push_back({"F" + std::to_string(i), "x"});
  // The description is the 21st member, behind twenty fillers, so a bound of 10 is passed before
  // it comes up.
  many.push_back({"FILE_ID.DIZ", kDiz});
  const std::string zip = bsdtar_archive(many, "--format zip");
  EXPECT_EQ(read(zip).outcome, Outcome::Found);
  // Two seconds leave ample time for so small an archive, so the refusal comes from the member
  // count, as the message checked below confirms.
  const ArchiveDescription given_up = read(zip, {.members = 10, .milliseconds = 2'000});
  EXPECT_EQ(given_up.outcome, Outcome::Refused);
  EXPECT_NE(given_up.problem.find("more than 10 members"), std::string::npos) << given_up.problem;
}

}  // namespace
}  // namespace kestrune
