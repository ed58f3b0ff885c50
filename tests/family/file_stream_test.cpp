#include "family/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/paced_file.h"

namespace quillet::family {
namespace {

using testing::FailingRead;
using testing::FakeFileSystem;
using testing::PacedFileSystem;
using testing::ReadFailure;

std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// What StreamFile fed, piece by piece.
struct Fed {
  std::string bytes;
  std::size_t pieces = 0;
  std::size_t largest = 0;
};

Result<std::int64_t> Stream(const platform::FileSystem& fs, const std::string& path, Fed& fed,
                            FailureWithData mode = FailureWithData::Fatal,
                            Overlap overlap = Overlap::Always) {
  return StreamFile(
      fs, path,
      [&](std::span<const std::uint8_t> piece) {
        fed.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        ++fed.pieces;
        fed.largest = std::max(fed.largest, piece.size());
      },
      mode, overlap);
}

const char* Name(Overlap overlap) {
  switch (overlap) {
    case Overlap::Always:
      return "read ahead";
    case Overlap::Never:
      return "read here";
    case Overlap::WhenDigestIsSlower:
      return "read ahead when the digest is slower";
  }
  return "";
}

TEST(StreamFile, FeedsEveryByteInOrderWhateverTheSizeAndTheReadPieces) {
  // Sizes around one read, and files long enough for the reader thread; read
  // patterns with full reads (the reader thread starts) and short ones.
  const std::vector<std::size_t> sizes = {
      0, 1, 4096, kReadChunk - 1, kReadChunk, kReadChunk + 1, 2 * kReadChunk, 3 * kReadChunk + 17};
  const std::vector<std::vector<std::size_t>> patterns = {
      {kReadChunk}, {kReadChunk, 5, kReadChunk, 1}, {7, kReadChunk}, {kReadChunk / 3}};
  for (std::size_t size : sizes) {
    for (const auto& pattern : patterns) {
      for (Overlap overlap : {Overlap::Always, Overlap::Never, Overlap::WhenDigestIsSlower}) {
        SCOPED_TRACE(::testing::Message()
                     << "size " << size << ", first piece " << pattern[0] << ", " << Name(overlap));
        PacedFileSystem fs;
        fs.content = Bytes(size, static_cast<unsigned>(size));
        fs.pieces = pattern;
        Fed fed;
        Result<std::int64_t> n = Stream(fs, "/f", fed, FailureWithData::Fatal, overlap);
        ASSERT_TRUE(n.ok()) << n.error().message;
        EXPECT_EQ(n.value(), static_cast<std::int64_t>(size));
        EXPECT_TRUE(fed.bytes == fs.content);
        EXPECT_LE(fed.largest, kReadChunk);
      }
    }
  }
}

TEST(StreamFile, ReadFailuresKeepTheirMeaningWithReadingAhead) {
  struct Case {
    std::string name;
    std::size_t failAt;
    ReadFailure failure;
    FailureWithData mode;
    bool fatal;
    std::size_t fedBytes;
  };
  const std::size_t size = 3 * kReadChunk + 100;
  const std::vector<Case> cases = {
      {"first read, with data, fatal", 100, ReadFailure::WithData, FailureWithData::Fatal, true,
       100},
      {"first read, with data, failure", 100, ReadFailure::WithData, FailureWithData::Failure,
       false, 100},
      {"first read, no data", 100, ReadFailure::WithoutData, FailureWithData::Fatal, false, 0},
      {"read ahead, with data, fatal", kReadChunk + 100, ReadFailure::WithData,
       FailureWithData::Fatal, true, kReadChunk + 100},
      {"read ahead, with data, failure", 2 * kReadChunk + 1, ReadFailure::WithData,
       FailureWithData::Failure, false, 2 * kReadChunk + 1},
      {"read ahead, no data", 2 * kReadChunk + 5, ReadFailure::WithoutData, FailureWithData::Fatal,
       false, 2 * kReadChunk},
      {"at a read's start, with data", 2 * kReadChunk, ReadFailure::WithData,
       FailureWithData::Fatal, false, 2 * kReadChunk},
  };
  for (const Case& c : cases) {
    for (Overlap overlap : {Overlap::Always, Overlap::Never}) {
      SCOPED_TRACE(c.name + ", " + Name(overlap));
      FakeFileSystem fs;
      const FakeFileSystem::File file =
          FailingRead(Bytes(size, 7), c.failAt, c.failure, "read /f: input/output error");
      fs.AddFile("/f", file);
      Fed fed;
      Result<std::int64_t> n = Stream(fs, "/f", fed, c.mode, overlap);
      ASSERT_FALSE(n.ok());
      EXPECT_EQ(n.error().message, "read /f: input/output error");
      EXPECT_EQ(n.error().IsFatal(), c.fatal);
      EXPECT_EQ(fed.bytes.size(), c.fedBytes);
      EXPECT_TRUE(fed.bytes == file.content.substr(0, c.fedBytes));
    }
  }
}

TEST(StreamFile, OpenErrorsComeBackAsTheyAre) {
  FakeFileSystem fs;
  Fed fed;
  Result<std::int64_t> n = Stream(fs, "/gone", fed);
  ASSERT_FALSE(n.ok());
  EXPECT_FALSE(n.error().IsFatal());
  EXPECT_EQ(n.error().message, "open /gone: No such file or directory");
  EXPECT_EQ(fed.pieces, 0u);
}

TEST(StreamFile, AReaderThatStopsDeliveringEndsWithAnError) {
  // Stuck from the start (read here) and after a full read (read ahead).
  for (std::size_t stuckAt : {std::size_t{0}, kReadChunk, 2 * kReadChunk}) {
    for (Overlap overlap : {Overlap::Always, Overlap::Never}) {
      SCOPED_TRACE(::testing::Message() << stuckAt << ", " << Name(overlap));
      PacedFileSystem fs;
      fs.content = Bytes(3 * kReadChunk, 3);
      fs.stuckAt = stuckAt;
      Fed fed;
      Result<std::int64_t> n = Stream(fs, "/f", fed, FailureWithData::Fatal, overlap);
      ASSERT_FALSE(n.ok());
      EXPECT_FALSE(n.error().IsFatal());
      EXPECT_EQ(n.error().message, "read /f: no progress after 100 empty reads");
      EXPECT_EQ(fed.bytes.size(), stuckAt);
      // The reader thread reads at most a few buffers ahead of the last empty read.
      EXPECT_LE(fs.reads, static_cast<int>(stuckAt / kReadChunk) + 100 + 3);
    }
  }
}

TEST(StreamFile, AnAbandonedStreamStopsBetweenReads) {
  PacedFileSystem fs;
  fs.content = Bytes(4 * kReadChunk, 5);
  std::atomic<bool> abandon{false};
  {
    AbandonScope scope(abandon);
    // Abandoned before the first read: nothing is fed.
    abandon = true;
    Fed before;
    Result<std::int64_t> n = Stream(fs, "/f", before);
    ASSERT_FALSE(n.ok());
    EXPECT_FALSE(n.error().IsFatal());
    EXPECT_EQ(before.pieces, 0u);

    // Abandoned while the first piece is digested: no further piece is fed.
    abandon = false;
    Fed during;
    n = StreamFile(
        fs, "/f",
        [&](std::span<const std::uint8_t> piece) {
          during.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
          abandon = true;
        },
        FailureWithData::Fatal);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(during.bytes.size(), kReadChunk);
  }
  // Outside the scope the flag means nothing.
  Fed after;
  Result<std::int64_t> n = Stream(fs, "/f", after);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(after.bytes.size(), 4 * kReadChunk);
}

}  // namespace
}  // namespace quillet::family
