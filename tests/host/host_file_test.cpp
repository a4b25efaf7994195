// An open host file: the platform's pieces gathered into larger writes where their
// disk space is reserved, a full disk shown as the short count of a write, and a large
// file's buffers written behind, their failures told by a later write or the close.
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "support/doubles/system_calls_double.h"

namespace kestrune {
namespace {

using test::bytes_of;
using test::g_script;

class HostFileTest : public ::testing::Test, protected test::ScriptedBoard {};

TEST_F(HostFileTest, PiecesAreGatheredWhereTheirSpaceIsReserved) {
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  const std::string block(512, 'x');
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(host.write(created.value, bytes_of(block)).value, 512u);
  EXPECT_EQ(g_script.writes, 0) << "gathered, not yet written";
  ASSERT_TRUE(host.close(created.value).ok());
  EXPECT_EQ(g_script.writes, 1);
  EXPECT_EQ(board.read("out.txt"), std::string(51200, 'x'));
}

TEST_F(HostFileTest, AFullDiskGivesTheShortCountAndNoFailure) {
  const std::string block(512, 'x');
  for (const int full : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(full);
    g_script = {};
    g_script.reserve_errno = full;  // no space to reserve: each piece goes at once
    const auto created = host.create_file("C:\\OUT.TXT");
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(host.write(created.value, bytes_of(block)).value, 512u);
    g_script.write_limit = 200;
    g_script.write_errno = full;
    const auto written = host.write(created.value, bytes_of(block));
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value, 200u);
    g_script.write_limit = -1;
    EXPECT_TRUE(host.close(created.value).ok());
    EXPECT_EQ(board.read("out.txt"), std::string(712, 'x'));
  }
  // Any other refusal is a failure, with the count that got through.
  g_script = {};
  g_script.reserve_errno = EOPNOTSUPP;
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  g_script.write_limit = 100;
  g_script.write_errno = EIO;
  const auto written = host.write(created.value, bytes_of(block));
  EXPECT_EQ(written.value, 100u);
  EXPECT_EQ(written.status.fault, DeviceFault::GeneralFailure);
  host.discard(created.value);
}

TEST_F(HostFileTest, ALargePieceOnANearlyFullDiskTakesWhatPiecesOf512Would) {
  const std::string text(HostFile::kLargestWrite, 'x');
  // The bytes a nearly full disk takes of the text as one piece, or as pieces of 512
  // until one is short; and the bytes the closed file then holds.
  const auto taken = [&](std::size_t piece, ssize_t room) {
    g_script = {};
    g_script.reserve_errno = ENOSPC;
    const auto created = host.create_file("C:\\OUT.TXT");
    EXPECT_TRUE(created.ok());
    g_script.write_limit = room;
    g_script.write_errno = ENOSPC;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const auto written = host.write(created.value, bytes_of(text.substr(at, piece)));
      EXPECT_TRUE(written.ok());
      count += written.value;
      if (written.value < piece) break;
    }
    g_script.write_limit = -1;
    EXPECT_TRUE(host.close(created.value).ok());
    return std::make_pair(count, board.read("out.txt").size());
  };
  for (const ssize_t room : {1, 511, 512, 4000, 40000}) {
    SCOPED_TRACE(room);
    const auto in_one = taken(text.size(), room);
    EXPECT_EQ(in_one, taken(512, room));
    EXPECT_EQ(in_one.first, static_cast<std::size_t>(room));
    EXPECT_EQ(in_one.second, static_cast<std::size_t>(room));
  }
}

TEST_F(HostFileTest, AReservationThatFailsPartWayLeavesNoBytesBeyondTheWrittenOnes) {
  // A full disk: fallocate grows the file by what it could reserve, then fails.
  const std::string block(512, 'x');
  for (const int pieces : {1, 20, 1000}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    g_script = {};
    const auto created = host.create_file("C:\\OUT.TXT");
    ASSERT_TRUE(created.ok());
    g_script.reserve_errno = ENOSPC;
    g_script.reserve_part = 3000;
    for (int i = 0; i < pieces; ++i)
      ASSERT_EQ(host.write(created.value, bytes_of(block)).value, 512u);
    g_script.reserve_errno = 0;
    EXPECT_TRUE(host.close(created.value).ok());
    const std::string named = board.read("out.txt");
    EXPECT_EQ(named.size(), 512u * static_cast<unsigned>(pieces));
    EXPECT_EQ(named.find('\0'), std::string::npos) << "NUL bytes at " << named.find('\0');
  }
}

TEST_F(HostFileTest, ALargeFileWrittenBehindReachesTheDiskWholeAndInOrder) {
  const auto created = host.create_file("C:\\OUT.TXT");
  ASSERT_TRUE(created.ok());
  host.expect_slow_gathering(created.value);
  std::string expected;
  for (int i = 0; expected.size() < 3'000'000; ++i) {
    const std::string piece =
        std::to_string(i) + std::string(static_cast<std::size_t>(i % 700), '.');
    ASSERT_EQ(host.write(created.value, bytes_of(piece)).value, piece.size());
    expected += piece;
  }
  ASSERT_TRUE(host.close(created.value).ok());
  EXPECT_GT(g_script.writes, 10);
  EXPECT_TRUE(board.read("out.txt") == expected) << "the file differs from what was written";
}

TEST_F(HostFileTest, AFullBufferThatFailsIsToldByALaterWriteAndTheLastOneByTheClose) {
  // 32 pieces of 64 KiB, gathered slowly: eight buffers of 256 KiB, the first four
  // written at once, the next three behind, the last one at the close.
  const std::string piece(HostFile::kLargestWrite, 'x');
  constexpr std::size_t kLastBufferStart = 7 * 256 * 1024;
  for (const ssize_t fails_at : {100, 300000, 1500000, 1900000}) {
    for (const int error_number : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::to_string(fails_at) + " bytes, errno " + std::to_string(error_number));
      g_script = {};
      const auto created = host.create_file("C:\\OUT.TXT");
      ASSERT_TRUE(created.ok());
      host.expect_slow_gathering(created.value);
      g_script.write_limit = fails_at;
      g_script.write_errno = error_number;
      std::size_t taken = 0;
      PlatformResult<std::size_t> written{0, {}};
      do {
        written = host.write(created.value, bytes_of(piece));
        taken += written.value;
      } while (written.ok() && written.value == piece.size() && taken < 32 * piece.size());
      const bool told_by_a_write = !written.ok() || written.value < piece.size();
      const PlatformStatus closed = told_by_a_write ? PlatformStatus{} : host.close(created.value);
      if (told_by_a_write) host.discard(created.value);

      EXPECT_EQ(told_by_a_write, static_cast<std::size_t>(fails_at) < kLastBufferStart);
      EXPECT_GE(taken, static_cast<std::size_t>(fails_at)) << "told before the failing byte";
      // An I/O error is a failure; a full disk is a short count, or the close's refusal.
      const PlatformStatus told = told_by_a_write ? written.status : closed;
      if (error_number == EIO) {
        EXPECT_EQ(told.fault, DeviceFault::GeneralFailure);
      } else {
        EXPECT_EQ(told.ok(), told_by_a_write);
        if (told_by_a_write) {
          EXPECT_EQ(written.value, 0u);
        }
      }
      EXPECT_FALSE(std::filesystem::exists(board.path() / "out.txt")) << "a failed file is named";
    }
  }
}

}  // namespace
}  // namespace kestrune
