// libarchive on the built program: loaded by the run that reads an upload's archive and
// by no other (the dynamic loader's own account of the files it maps, LD_DEBUG=files),
// and where it cannot be loaded, a run that gives the uploads the placeholder, as a
// build without libarchive does, and says why once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/archive_descriptions.h"
#include "listing/upload_entries.h"
#include "support/fixtures/test_archives.h"
#include "support/fixtures/test_support.h"

#if KESTRUNE_ARCHIVES
#include "host/libarchive_library.h"
#endif

namespace kestrune {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

const std::string kListing = " Uploads\r\nOLD.ZIP  An old file\r\n";

// A board of one area, c:\area\, whose listing is kListing with OLD.ZIP beside it, and
// the uploads TOOL.ZIP and GAME.ZIP, which no entry names, each with a FILE_ID.DIZ.
struct BoardWithUploads {
  BoardWithUploads() {
    board.write("opus/kestrune.ctl", "c:\\area\\\r\n");
    board.write("area/files.bbs", kListing);
    board.write("area/OLD.ZIP", "old");
    const std::string zip =
        test::bsdtar_archive({{"FILE_ID.DIZ", "SUPERTOOL 2.0"}}, "--format zip");
    board.write("area/TOOL.ZIP", zip);
    board.write("area/GAME.ZIP", zip);
  }
  TempFolder board;
};

// What the dynamic loader says of the files it maps for the run, on the board.
std::string files_loaded(const TempFolder& board, const std::vector<std::string>& arguments) {
  TempFolder said;
  const auto run = test::run_binary(
      board.path(), {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (said.path() / "ld").string()}},
      arguments);
  EXPECT_FALSE(run.timed_out);
  std::string text;
  for (const auto& file : fs::directory_iterator(said.path())) {
    std::ifstream in(file.path());
    std::stringstream bytes;
    bytes << in.rdbuf();
    text += bytes.str();
  }
  return text;
}

TEST(ArchiveLoadingE2e, OnlyARunThatReadsAnUploadsArchiveLoadsLibarchive) {
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    bool loads;
  };
  const std::vector<Row> rows = {
      {"a default run", {}, false},
      {"a run that prunes", {"--prune"}, false},
      {"a check", {"--check"}, false},
      {"--add-unlisted with uploads", {"--add-unlisted"}, KESTRUNE_ARCHIVES != 0},
      {"--version", {"--version"}, KESTRUNE_ARCHIVES != 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const BoardWithUploads uploads;
    const std::string loaded = files_loaded(uploads.board, row.arguments);
    // The loader told of the files it mapped: the C library is one of them.
    ASSERT_NE(loaded.find("file=libc.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("file=libarchive.so") != std::string::npos, row.loads) << loaded;
  }
}

class UnloadableLibarchiveE2e : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KESTRUNE_ARCHIVES
    GTEST_SKIP() << "built without libarchive: nothing is loaded";
#else
    // A file of the library's name where the loader looks first, which is no library.
    libraries.write(libarchive_soname(), "");
    broken = libraries.path() / libarchive_soname();
#endif
  }

  test::BinaryRun run(const TempFolder& board, const std::vector<std::string>& arguments) {
    return test::run_binary(board.path(), {{"LD_LIBRARY_PATH", libraries.path().string()}},
                            arguments);
  }

  TempFolder libraries;
  fs::path broken;
};

TEST_F(UnloadableLibarchiveE2e, UploadsGetThePlaceholderAndTheRunSaysWhyOnce) {
  const BoardWithUploads uploads;
  const auto result = run(uploads.board, {"--add-unlisted"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  const std::string why = broken.string() + ": file too short";
  EXPECT_EQ(result.stderr_bytes,
            "kestrune: warning: the descriptions inside uploaded archives are not read: " +
                broken.filename().string() + " cannot be loaded (" + why +
                "); the entries added for them get the placeholder description\n"
                "kestrune: c:\\area\\files.bbs: GAME.ZIP added: no entry named it\n"
                "kestrune: c:\\area\\files.bbs: TOOL.ZIP added: no entry named it\n");
  const std::string placeholder(kPlaceholderDescription);
  EXPECT_EQ(uploads.board.read("area/files.bbs"), " Uploads\r\nGAME.ZIP " + placeholder +
                                                      "\r\nOLD.ZIP  An old file\r\nTOOL.ZIP " +
                                                      placeholder + "\r\n")
      << test::printable(uploads.board.read("area/files.bbs"));
  EXPECT_EQ(uploads.board.read("area/files.bak"), kListing);
}

TEST_F(UnloadableLibarchiveE2e, VersionSaysTheLibraryCannotBeLoaded) {
  const TempFolder board;
  const auto result = run(board, {"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.stdout_bytes.find("\nReads FILE_ID.DIZ and DESC.SDI in uploads with libarchive, "
                                     "but " +
                                     broken.filename().string() + " cannot be loaded (" +
                                     broken.string() +
                                     ": file too short): --add-unlisted gives "
                                     "every file the placeholder description.\n"),
            std::string::npos)
      << result.stdout_bytes;
}

}  // namespace
}  // namespace kestrune
