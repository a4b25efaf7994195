// libarchive loaded when it is first needed: every function found in the library the
// build found, nothing loaded before the first archive, and where the library or one
// of its functions is missing, no description from any archive, said once, and a
// --version that says why. The loading goes through the system-call table, which
// these tests change to make it fail.
#if KESTRUNE_ARCHIVES

#include "host/libarchive_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/archive_descriptions.h"
#include "support/fixtures/test_archives.h"

namespace kestrune {
namespace {

using Outcome = ArchiveDescription::Outcome;

constexpr const char* kLoaderWords = "the loader's own words";

// The loading calls of the real table, counted, made to fail on demand.
struct Loading {
  static inline int opens = 0;
  static inline int closes = 0;
  static inline bool open_fails = false;
  static inline const char* missing = nullptr;  // a function the library lacks

  static void* open_library(const char* name) {
    ++opens;
    return open_fails ? nullptr : posix_system_calls().open_library(name);
  }
  static void* library_symbol(void* library, const char* name) {
    if (missing != nullptr && std::strcmp(name, missing) == 0) return nullptr;
    return posix_system_calls().library_symbol(library, name);
  }
  static int close_library(void* library) {
    ++closes;
    return posix_system_calls().close_library(library);
  }
  static const char* library_error() { return kLoaderWords; }
};

class LibarchiveLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    Loading::opens = 0;
    Loading::closes = 0;
    Loading::open_fails = false;
    Loading::missing = nullptr;
    calls_.open_library = Loading::open_library;
    calls_.library_symbol = Loading::library_symbol;
    calls_.close_library = Loading::close_library;
    calls_.library_error = Loading::library_error;
  }

  // The table the host is given: the real one with the loading counted.
  const SystemCalls& calls() const { return calls_; }

 private:
  SystemCalls calls_ = posix_system_calls();
};

// The description of a zip with a FILE_ID.DIZ, as the reader finds it.
ArchiveDescription read_zip(ArchiveReader& reader) {
  const std::string zip = test::bsdtar_archive({{"FILE_ID.DIZ", "A tool."}}, "--format zip");
  return reader.description_in({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()});
}

// How many functions the table has.
#define KESTRUNE_ONE_MORE(name) +1
constexpr std::size_t kFunctions = 0 KESTRUNE_LIBARCHIVE_FUNCTIONS(KESTRUNE_ONE_MORE);
#undef KESTRUNE_ONE_MORE

// The names of the table's functions that are set.
std::vector<std::string> functions_set(const LibarchiveFunctions& functions) {
  std::vector<std::string> set;
#define KESTRUNE_IF_SET(name) \
  if (functions.name != nullptr) set.push_back(#name);
  KESTRUNE_LIBARCHIVE_FUNCTIONS(KESTRUNE_IF_SET)
#undef KESTRUNE_IF_SET
  return set;
}

TEST_F(LibarchiveLoading, FindsEveryFunctionInTheLibraryByItsSoname) {
  EXPECT_TRUE(std::string(libarchive_soname()).starts_with("libarchive.so."))
      << libarchive_soname();
  {
    const Libarchive library(calls());
    ASSERT_TRUE(library.loaded()) << library.problem();
    EXPECT_EQ(library.problem(), "");
    EXPECT_EQ(functions_set(library.functions()).size(), kFunctions);
    EXPECT_TRUE(
        std::string(library.functions().archive_version_string()).starts_with("libarchive "));
    EXPECT_EQ(Loading::closes, 0);
  }
  EXPECT_EQ(Loading::opens, 1);
  EXPECT_EQ(Loading::closes, 1) << "the library is let go with its owner";
}

TEST_F(LibarchiveLoading, WithoutTheLibraryOrOneOfItsFunctionsTheTableIsEmpty) {
  struct Row {
    const char* what;
    bool open_fails;
    const char* missing;
  };
  const std::vector<Row> rows = {
      {"no library", true, nullptr},
      {"the first function missing", false, "archive_version_string"},
      {"a function in the middle missing", false, "archive_read_open1"},
      {"the last function missing", false, "archive_entry_size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Loading::open_fails = row.open_fails;
    Loading::missing = row.missing;
    Loading::closes = 0;
    {
      const Libarchive library(calls());
      EXPECT_FALSE(library.loaded());
      EXPECT_EQ(library.problem(), kLoaderWords);
      EXPECT_EQ(functions_set(library.functions()), std::vector<std::string>{});
    }
    EXPECT_EQ(Loading::closes, row.open_fails ? 0 : 1) << "a library opened is let go";
  }
}

TEST_F(LibarchiveLoading, TheReaderLoadsItAtTheFirstArchiveAndOnlyThen) {
  {
    const auto reader = make_archive_reader(calls());
    EXPECT_EQ(Loading::opens, 0) << "made, the reader has loaded nothing";
    EXPECT_EQ(reader->description_in({}).outcome, Outcome::NotFound);
    EXPECT_EQ(Loading::opens, 0) << "an empty file is no archive to load it for";
    for (int i = 0; i < 2; ++i) {
      const ArchiveDescription found = read_zip(*reader);
      EXPECT_EQ(found.outcome, Outcome::Found) << found.problem;
      EXPECT_EQ(found.text, "A tool.");
    }
    EXPECT_EQ(Loading::opens, 1);
  }
  EXPECT_EQ(Loading::closes, 1);
}

TEST_F(LibarchiveLoading, UnloadedItGivesNoDescriptionAndSaysSoOnce) {
  for (const bool open_fails : {true, false}) {
    SCOPED_TRACE(open_fails ? "no library" : "a function missing");
    Loading::open_fails = open_fails;
    Loading::missing = open_fails ? nullptr : "archive_read_next_header";
    Loading::opens = 0;
    std::vector<std::string> lines;
    const auto reader = make_archive_reader(
        calls(), {}, [&lines](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 3; ++i) {
      const ArchiveDescription found = read_zip(*reader);
      EXPECT_EQ(found.outcome, Outcome::NotFound) << "as a build without libarchive";
      EXPECT_EQ(found.text, "");
      EXPECT_EQ(found.problem, "");
    }
    EXPECT_EQ(Loading::opens, 1) << "not tried again for each archive";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "kestrune: warning: the descriptions inside uploaded archives are not read: " +
                  std::string(libarchive_soname()) + " cannot be loaded (" + kLoaderWords +
                  "); the entries added for them get the placeholder description");
  }
}

TEST_F(LibarchiveLoading, VersionNamesTheLibraryOrWhyItCannotBeLoaded) {
  const std::string loaded = archive_support(calls());
  EXPECT_TRUE(loaded.starts_with("Reads FILE_ID.DIZ and DESC.SDI in uploads with libarchive "))
      << loaded;
  Loading::open_fails = true;
  EXPECT_EQ(archive_support(calls()),
            "Reads FILE_ID.DIZ and DESC.SDI in uploads with libarchive, but " +
                std::string(libarchive_soname()) + " cannot be loaded (" + kLoaderWords +
                "): --add-unlisted gives every file the placeholder description.");
}

}  // namespace
}  // namespace kestrune

#endif  // KESTRUNE_ARCHIVES
