// Files laid in memory: their bytes, then zeros; a file cut short while laid reads as
// zeros where its bytes were lost, and says so, instead of ending the run; any other
// bus error ends the process as it would without the guard.
#include "host/laid_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "support/fixtures/temp_folder.h"

namespace kestrune {
namespace {

using test::TempFolder;

HostCalls calls() {
  return HostCalls(posix_system_calls());
}

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file of `length` bytes counting up, opened for reading.
int open_counting_file(const TempFolder& folder, std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  folder.write("laid.bin", bytes);
  return ::open((folder.path() / "laid.bin").c_str(), O_RDONLY);
}

// Bytes [from, to) of a laid file, as one string.
std::string bytes_at(const void* view, std::size_t from, std::size_t to) {
  return {static_cast<const char*>(view) + from, to - from};
}

TEST(LaidFiles, TheFilesBytesAreFollowedByAPageOfZeros) {
  TempFolder folder;
  for (const std::size_t length : {std::size_t{1}, kPage - 1, kPage, 3 * kPage + 17}) {
    SCOPED_TRACE(length);
    const int fd = open_counting_file(folder, length);
    ASSERT_GE(fd, 0);
    const void* view = lay_file(calls(), fd, length);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(bytes_at(view, 0, length), TempFolder::read_path(folder.path() / "laid.bin"));
    EXPECT_EQ(bytes_at(view, length, length + kPage), std::string(kPage, '\0'));
    EXPECT_FALSE(laid_file_cut(view));
    EXPECT_EQ(unlay_file(calls(), view, length), 0);
    ::close(fd);
  }
  EXPECT_EQ(lay_file(calls(), 0, 0), nullptr) << "an empty file is not laid";
}

TEST(LaidFiles, AFileCutShortWhileLaidReadsAsZerosAndIsNoted) {
  TempFolder folder;
  const std::size_t length = 6 * kPage;
  const int fd = open_counting_file(folder, length);
  ASSERT_GE(fd, 0);
  const void* view = lay_file(calls(), fd, length);
  const void* untouched = lay_file(calls(), fd, length);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(untouched, nullptr);
  const std::string whole = bytes_at(view, 0, length);
  EXPECT_EQ(unlay_file(calls(), untouched, length), 0);

  // Another program cuts the file to two pages: the lost pages read as zeros.
  ASSERT_EQ(::truncate((folder.path() / "laid.bin").c_str(), static_cast<off_t>(2 * kPage)), 0);
  EXPECT_EQ(bytes_at(view, 0, 2 * kPage), whole.substr(0, 2 * kPage));
  EXPECT_EQ(bytes_at(view, 2 * kPage, length), std::string(length - 2 * kPage, '\0'));
  EXPECT_TRUE(laid_file_cut(view));
  EXPECT_EQ(unlay_file(calls(), view, length), 0);

  // A file laid afresh starts untouched.
  const void* again = lay_file(calls(), fd, 2 * kPage);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(laid_file_cut(again));
  EXPECT_EQ(unlay_file(calls(), again, 2 * kPage), 0);
  ::close(fd);
}

// In a child: with or without the guard in place (a file laid), reads a page of a
// file mapped directly and cut short, which no guard covers; or raises SIGBUS.
[[noreturn]] void meet_a_bus_error(const TempFolder& folder, bool guarded, bool raised) {
  const int fd = open_counting_file(folder, 2 * kPage);
  if (guarded && lay_file(calls(), fd, 2 * kPage) == nullptr) std::_Exit(2);
  if (raised) {
    std::raise(SIGBUS);
    std::_Exit(3);
  }
  const auto* raw =
      static_cast<const volatile char*>(::mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, fd, 0));
  if (raw == MAP_FAILED) std::_Exit(4);
  if (::ftruncate(::open((folder.path() / "laid.bin").c_str(), O_WRONLY), 0) != 0) std::_Exit(5);
  const char lost = raw[kPage];
  std::_Exit(lost == 0 ? 6 : 7);
}

// How a child that runs `body` ends: its wait status.
template <class Body>
int ending_of(Body body) {
  const pid_t child = ::fork();
  if (child == 0) body();
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(LaidFiles, ABusErrorElsewhereEndsTheProcessAsWithoutTheGuard) {
  TempFolder folder;
  for (const bool raised : {false, true}) {
    SCOPED_TRACE(raised ? "SIGBUS raised" : "a lost page of a file mapped elsewhere");
    const int unguarded = ending_of([&] { meet_a_bus_error(folder, false, raised); });
    const int guarded = ending_of([&] { meet_a_bus_error(folder, true, raised); });
    EXPECT_FALSE(WIFEXITED(unguarded) && WEXITSTATUS(unguarded) >= 2) << "the child went on";
    EXPECT_EQ(guarded, unguarded);
  }
}

}  // namespace
}  // namespace kestrune
