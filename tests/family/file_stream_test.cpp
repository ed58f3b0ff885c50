/*
 * Tests StreamFile, which opens a file through a platform::FileSystem and feeds its bytes to a
 * callback piece by piece, and StreamFileInRanges, which may split a large file into consecutive
 * ranges fed on separate threads. Fake and paced file systems script the content, the size each
 * read returns, failures at a byte offset and reads that stop delivering. Stream and StreamRanges
 * wrap the two calls and record every piece into Fed or RangesFed, so each test can compare what
 * was fed with the content and check the error message and fatality. The range tests use a plain
 * StreamFile run on the same file as the reference result, and AbandonScope and ReadCountScope
 * attach a flag or counter only while the scope object lives.
 */
#include "family/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

// Builds n deterministic pseudo-random bytes from seed with three shift-xor steps per byte,
// keeping each byte as the low 8 bits of the state, so a failing size or pattern reproduces the
// same content.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  // For seed 0 the +1 makes the starting state 1 rather than 0; a zero state would stay zero
  // through every shift-xor and give all-zero bytes.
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
  // Every piece appended in call order, so comparing with the content checks completeness and
  // order at once.
  std::string bytes;
  // Number of callback calls; zero proves nothing at all was fed.
  std::size_t pieces = 0;
  // Size of the biggest single piece, checked against kReadChunk.
  std::size_t largest = 0;
};

// Forwards to StreamFile with a callback that records into fed; the defaults are fatal mode and
// always reading ahead, which most tests below use.
Result<std::int64_t> Stream(const platform::FileSystem& fs, const std::string& path, Fed& fed,
                            FailureWithData mode = FailureWithData::Fatal,
                            Overlap overlap = Overlap::Always) {
  return StreamFile(
      fs, path,
      [&](std::span<const std::uint8_t> piece) {
        // The piece is a span of uint8_t, so it is viewed as chars to append to the std::string.
        fed.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        ++fed.pieces;
        fed.largest = std::max(fed.largest, piece.size());
      },
      mode, overlap);
}

// Label for SCOPED_TRACE messages; the final empty return is reached only for a value outside the
// three enumerators.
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

// Each size, read pattern and overlap mode gets a fresh PacedFileSystem, and the run must return
// the size, feed exactly the content and never hand over a piece larger than kReadChunk, even when
// reads return less.
TEST(StreamFile, FeedsEveryByteInOrderWhateverTheSizeAndTheReadPieces) {
  // Sizes around one read, and files long enough for the reader thread; read
  // patterns with full reads (the reader thread starts) and short ones.
  const std::vector<std::size_t> sizes = {
      0, 1, 4096, kReadChunk - 1, kReadChunk, kReadChunk + 1, 2 * kReadChunk, 3 * kReadChunk + 17};
  // Each pattern becomes fs.pieces, the sizes the paced reads return; {kReadChunk / 3} has only
  // short reads, while the others mix full and short ones.
  const std::vector<std::vector<std::size_t>> patterns = {
      {kReadChunk}, {kReadChunk, 5, kReadChunk, 1}, {7, kReadChunk}, {kReadChunk / 3}};
  for (std::size_t size : sizes) {
    for (const auto& pattern : patterns) {
      for (Overlap overlap : {Overlap::Always, Overlap::Never, Overlap::WhenDigestIsSlower}) {
        SCOPED_TRACE(::testing::Message()
                     << "size " << size << ", first piece " << pattern[0] << ", " << Name(overlap));
        PacedFileSystem fs;
        // Seeding with the size gives each size different content, so a piece fed at a wrong
        // offset shows up as a mismatch.
        fs.content = Bytes(size, static_cast<unsigned>(size));
        fs.pieces = pattern;
        Fed fed;
        Result<std::int64_t> n = Stream(fs, "/f", fed, FailureWithData::Fatal, overlap);
        ASSERT_TRUE(n.ok()) << n.error().message;
        EXPECT_EQ(n.value(), static_cast<std::int64_t>(size));
        // EXPECT_TRUE on == rather than EXPECT_EQ keeps a mismatch from printing both byte
        // strings.
        EXPECT_TRUE(fed.bytes == fs.content);
        EXPECT_LE(fed.largest, kReadChunk);
      }
    }
  }
}

TEST(StreamFile, ReadFailuresKeepTheirMeaningWithReadingAhead) {
  // failAt is the byte offset where the read fails, and fedBytes is how many bytes must reach the
  // callback before the error. WithData in fatal mode gives a fatal error, and in failure mode a
  // non-fatal one. WithoutData is non-fatal and feeds only whole earlier reads: a failure at 2 *
  // kReadChunk + 5 feeds 2 * kReadChunk. A failure exactly at a read's start brings no data with
  // it, so it is non-fatal even in fatal mode.
  struct Case {
    std::string name;
    std::size_t failAt;
    ReadFailure failure;
    FailureWithData mode;
    bool fatal;
    std::size_t fedBytes;
  };
  // Four reads long, so failures can land in the first read or in the reads made ahead of the
  // callback.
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
      // The bytes fed must be the content's prefix, so bytes that arrived with the failing read
      // are fed before the error is returned.
      EXPECT_TRUE(fed.bytes == file.content.substr(0, c.fedBytes));
    }
  }
}

// A missing file must give back the non-fatal open error word for word and never call the
// callback.
TEST(StreamFile, OpenErrorsComeBackAsTheyAre) {
  FakeFileSystem fs;
  Fed fed;
  Result<std::int64_t> n = Stream(fs, "/gone", fed);
  ASSERT_FALSE(n.ok());
  EXPECT_FALSE(n.error().IsFatal());
  EXPECT_EQ(n.error().message, "open /gone: No such file or directory");
  EXPECT_EQ(fed.pieces, 0u);
}

// stuckAt is the offset after which the paced reads return nothing; the stream must report no
// progress and feed exactly stuckAt bytes.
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
      // For stuckAt = 2 * kReadChunk the bound below allows 2 full reads, 100 empty ones and 3
      // more, 105 reads in all.
      EXPECT_EQ(n.error().message, "read /f: no progress after 100 empty reads");
      EXPECT_EQ(fed.bytes.size(), stuckAt);
      // The reader thread reads at most a few buffers ahead of the last empty read.
      EXPECT_LE(fs.reads, static_cast<int>(stuckAt / kReadChunk) + 100 + 3);
    }
  }
}

// While an AbandonScope holds the flag, setting it stops the stream between reads with a non-fatal
// error; once the scope has ended, the same flag has no effect.
TEST(StreamFile, AnAbandonedStreamStopsBetweenReads) {
  PacedFileSystem fs;
  fs.content = Bytes(4 * kReadChunk, 5);
  std::atomic<bool> abandon{false};
  {
    // The scope lasts until the closing brace, so the last run below is outside it.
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
    // The callback sets the flag after appending the first piece, so the stream must stop before a
    // second read. Exactly kReadChunk bytes of the four reads' worth arrive.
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

// What StreamFileInRanges fed: the pieces of each range of the last start
// (their sizes and a hash of their bytes, so that files of many megabytes
// are not copied), and every range count start was called with.
struct RangesFed {
  // One fed piece, kept as its length and the hash of its bytes.
  struct Piece {
    std::size_t size;
    std::size_t hash;
  };
  // Each count passed to the start callback, in call order; more than one entry means the split
  // was started again.
  std::vector<std::size_t> starts;
  // Reset by every start call, so it holds only the pieces of the last attempt, indexed by range.
  std::vector<std::vector<Piece>> ranges;

  // Total bytes fed to range i; i must be below ranges.size(), since there is no bounds check.
  std::size_t RangeSize(std::size_t i) const {
    std::size_t size = 0;
    for (const Piece& piece : ranges[i]) size += piece.size;
    return size;
  }
  // Largest piece over all ranges, checked against kReadChunk.
  std::size_t Largest() const {
    std::size_t largest = 0;
    for (const auto& range : ranges) {
      for (const Piece& piece : range) largest = std::max(largest, piece.size);
    }
    return largest;
  }
  // Whether the ranges, one after the other, held exactly `content`.
  bool Made(std::string_view content) const {
    // Walks the ranges in index order and compares each piece's hash with the hash of the content
    // at the same offset. Equal hashes cannot prove equal bytes, but any difference in size, order
    // or bytes that changes a hash fails.
    std::size_t at = 0;
    for (const auto& range : ranges) {
      for (const Piece& piece : range) {
        // Written as a subtraction so it cannot overflow; at never exceeds content.size(), so the
        // subtraction does not wrap.
        if (piece.size > content.size() - at) return false;
        if (std::hash<std::string_view>()(content.substr(at, piece.size)) != piece.hash) {
          return false;
        }
        at += piece.size;
      }
    }
    // Also requires the whole content to be used, so a missing tail fails.
    return at == content.size();
  }
};

// The start callback resets the record to count empty ranges, and the piece callback appends to
// the range it is given; jobs and mode pass straight through.
Result<std::int64_t> StreamRanges(const platform::FileSystem& fs, const std::string& path,
                                  unsigned jobs, RangesFed& fed,
                                  FailureWithData mode = FailureWithData::Fatal) {
  return StreamFileInRanges(
      fs, path, jobs,
      [&](std::size_t count) {
        fed.starts.push_back(count);
        // assign drops the pieces of an earlier attempt, so a restarted split is judged only by
        // its last run.
        fed.ranges.assign(count, {});
      },
      [&](std::size_t range, std::span<const std::uint8_t> piece) {
        // Each range's thread adds only to its own list.
        const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), piece.size());
        // range must be below the count of the latest start, since ranges is indexed without a
        // check.
        fed.ranges[range].push_back({piece.size(), std::hash<std::string_view>()(bytes)});
      },
      mode);
}

// One file of random bytes a little larger than the smallest that is split,
// made once: the tests below cut it to the sizes they need.
const std::string& LargeContent() {
  // Built once, on the first call, and shared by every test below; cases take prefixes of it, so
  // the expected bytes are always the same.
  static const std::string content =
      Bytes(static_cast<std::size_t>(kSplitMin) + 8 * kReadChunk, 11);
  return content;
}

// ranges is the count the start callback must receive once. Below kSplitMin, or with one job,
// there is one range; at this size the count grows with jobs up to four.
TEST(StreamFileInRanges, TheRangesFollowEachOtherAndMakeTheFile) {
  const std::size_t split = static_cast<std::size_t>(kSplitMin);
  struct Case {
    std::size_t size;
    unsigned jobs;
    std::size_t ranges;
  };
  const std::vector<Case> cases = {
      {0, 4, 1},
      {4096, 4, 1},
      {split - 1, 2, 1},
      {split - 1, 4, 1},
      {split, 1, 1},
      {split, 2, 2},
      {split, 4, 4},
      {split + 1, 2, 2},
      {split + 3 * kReadChunk + 7, 2, 2},
      {split + 3 * kReadChunk + 7, 3, 3},
      {split + 3 * kReadChunk + 7, 4, 4},
      {split + 3 * kReadChunk + 7, 16, 4},  // no range below a quarter of the smallest split
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << ", jobs " << c.jobs);
    FakeFileSystem fs;
    fs.AddFile("/f", testing::Content(LargeContent().substr(0, c.size)));
    RangesFed fed;
    Result<std::int64_t> n = StreamRanges(fs, "/f", c.jobs, fed);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(n.value(), static_cast<std::int64_t>(c.size));
    // A single entry also shows the split was never restarted.
    EXPECT_EQ(fed.starts, std::vector<std::size_t>{c.ranges});
    EXPECT_TRUE(fed.Made(std::string_view(LargeContent()).substr(0, c.size)));
    EXPECT_LE(fed.Largest(), kReadChunk);
    // Every range but the last is whole reads long, so that the reads start
    // where those of the whole file would.
    for (std::size_t i = 0; i + 1 < fed.ranges.size(); ++i) {
      EXPECT_EQ(fed.RangeSize(i) % kReadChunk, 0u) << "range " << i;
      EXPECT_GT(fed.RangeSize(i), 0u) << "range " << i;
    }
  }
}

TEST(StreamFileInRanges, ReadFailuresGiveTheErrorOfTheWholeRead) {
  // The file is split in four ranges of whole reads, the last one shorter.
  const std::size_t size = static_cast<std::size_t>(kSplitMin) + 3 * kReadChunk + 7;
  // size / kReadChunk + 1 is the number of reads, the last one partial because of the +7; adding 3
  // before dividing by 4 rounds the quarter up. With 11 reads, for example, each range is 3 reads
  // and the last gets 2 reads and the 7 bytes.
  const std::size_t range = (size / kReadChunk + 1 + 3) / 4 * kReadChunk;
  struct Case {
    std::string name;
    std::size_t failAt;
    ReadFailure failure;
  };
  const std::vector<Case> cases = {
      {"first range, first read", 10, ReadFailure::WithData},
      {"first range, first read, no data", 10, ReadFailure::WithoutData},
      {"first range, at a read's start", 2 * kReadChunk, ReadFailure::WithData},
      {"first range, its last byte", range - 1, ReadFailure::WithData},
      {"second range, its first byte", range, ReadFailure::WithData},
      {"second range, inside", range + kReadChunk + 99, ReadFailure::WithData},
      {"second range, inside, no data", range + kReadChunk + 99, ReadFailure::WithoutData},
      {"last range, inside", 3 * range + 5, ReadFailure::WithData},
      {"last range, last byte", size - 1, ReadFailure::WithData},
      {"last range, last byte, no data", size - 1, ReadFailure::WithoutData},
  };
  // One file system serves every case; each case takes /f back out with Take and puts the same
  // content back with a new failure point.
  FakeFileSystem fs;
  fs.AddFile("/f", testing::Content(LargeContent().substr(0, size)));
  for (const Case& c : cases) {
    fs.AddFile("/f", FailingRead(std::move(fs.Take("/f").content), c.failAt, c.failure,
                                 "read /f: input/output error"));
    for (FailureWithData mode : {FailureWithData::Fatal, FailureWithData::Failure}) {
      SCOPED_TRACE(c.name + (mode == FailureWithData::Fatal ? ", fatal mode" : ", failure mode"));
      // A plain StreamFile without reading ahead is the reference: the split read must end with
      // the same message and fatality.
      const Result<std::int64_t> want = StreamFile(
          fs, "/f", [](std::span<const std::uint8_t>) {}, mode, Overlap::Never);
      ASSERT_FALSE(want.ok());
      RangesFed fed;
      const Result<std::int64_t> got = StreamRanges(fs, "/f", 4, fed, mode);
      // Even though a read fails, the file is still split in four at once, and the split is not
      // tried again.
      EXPECT_EQ(fed.starts, std::vector<std::size_t>{4});
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message, want.error().message);
      EXPECT_EQ(got.error().IsFatal(), want.error().IsFatal());
    }
  }
}

TEST(StreamFileInRanges, AFileThatChangesSizeWhileReadGivesWhatTheWholeReadGives) {
  // When a range other than the last comes up short, the split is given up and the file read again
  // as one range, which gives starts {2, 1}. The result, the bytes fed and the bytes counted must
  // match the content found, not the size shown.
  const std::int64_t split = kSplitMin;
  struct Case {
    std::string name;
    std::size_t content;  // what the reads find
    std::int64_t shown;   // the size the open file tells
    std::vector<std::size_t> starts;
  };
  const std::vector<Case> cases = {
      // A range before the new end comes up short: read again whole.
      {"shrank into the first range", static_cast<std::size_t>(split) / 4, split, {2, 1}},
      {"shrank to nothing", 0, split, {2, 1}},
      // The last range reads on to the file's end, wherever it is.
      {"shrank into the last range",
       static_cast<std::size_t>(split) + 5,
       split + kReadChunk + 5,
       {2}},
      {"grew", static_cast<std::size_t>(split) + 8 * kReadChunk, split, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    FakeFileSystem::File file = testing::Content(LargeContent().substr(0, c.content));
    file.shownSize = c.shown;
    fs.AddFile("/f", file);
    std::atomic<std::int64_t> counted{0};
    // Points the read counter at counted for this scope only.
    const ReadCountScope counting(&counted);
    RangesFed fed;
    Result<std::int64_t> n = StreamRanges(fs, "/f", 2, fed);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(n.value(), static_cast<std::int64_t>(c.content));
    EXPECT_EQ(fed.starts, c.starts);
    EXPECT_TRUE(fed.Made(file.content));
    // Bytes read for a split that was given up are not counted twice.
    EXPECT_EQ(counted.load(), static_cast<std::int64_t>(c.content));
  }
}

// The other thread's callback blocks until release, so that reader holds one job while the large
// file is split. With one job taken, jobs n gives n - 1 ranges, and 1 or 2 jobs give no split.
TEST(StreamFileInRanges, SplitsOnlyBetweenReadersThatAreFree) {
  // A reader on another thread holds one of the jobs while the large file
  // is read.
  PacedFileSystem slow;
  slow.content = Bytes(2 * kReadChunk, 2);
  std::mutex mu;
  std::condition_variable changed;
  bool reading = false, release = false;
  // Signals reading from inside the callback, then waits there, holding its job, until release is
  // set.
  std::thread other([&] {
    (void)StreamFile(
        slow, "/slow",
        [&](std::span<const std::uint8_t>) {
          std::unique_lock lock(mu);
          reading = true;
          changed.notify_all();
          changed.wait(lock, [&] { return release; });
        },
        FailureWithData::Fatal, Overlap::Never);
  });
  {
    std::unique_lock lock(mu);
    // Waits until the other reader is inside its callback, so its job is surely taken before any
    // split is measured.
    changed.wait(lock, [&] { return reading; });
  }
  FakeFileSystem fs;
  fs.AddFile("/f", testing::Content(LargeContent()));
  struct Case {
    unsigned jobs;
    std::size_t ranges;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 3}}) {
    SCOPED_TRACE(::testing::Message() << "jobs " << c.jobs);
    RangesFed fed;
    Result<std::int64_t> n = StreamRanges(fs, "/f", c.jobs, fed);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(fed.starts, std::vector<std::size_t>{c.ranges});
    EXPECT_TRUE(fed.Made(LargeContent()));
  }
  {
    // release is set under the lock so the waiting predicate cannot miss it; the notify follows.
    std::lock_guard lock(mu);
    release = true;
  }
  changed.notify_all();
  // Joined before the last check so the other reader's job is free again.
  other.join();
  // With the other reader done, every job is free again.
  RangesFed fed;
  ASSERT_TRUE(StreamRanges(fs, "/f", 2, fed).ok());
  EXPECT_EQ(fed.starts, std::vector<std::size_t>{2});
}

// A missing file fails at open, before the start callback is called. A read abandoned from the
// start gives the non-fatal "abandoned" error and feeds no byte, whether or not ranges were
// started.
TEST(StreamFileInRanges, OpenErrorsAndAbandonedReadsEndAsTheWholeReadEnds) {
  FakeFileSystem fs;
  fs.AddFile("/f", testing::Content(LargeContent()));
  RangesFed gone;
  Result<std::int64_t> n = StreamRanges(fs, "/gone", 2, gone);
  ASSERT_FALSE(n.ok());
  EXPECT_FALSE(n.error().IsFatal());
  EXPECT_EQ(n.error().message, "open /gone: No such file or directory");
  EXPECT_TRUE(gone.starts.empty());

  std::atomic<bool> abandon{true};
  const AbandonScope scope(abandon);
  RangesFed fed;
  n = StreamRanges(fs, "/f", 2, fed);
  ASSERT_FALSE(n.ok());
  EXPECT_FALSE(n.error().IsFatal());
  EXPECT_EQ(n.error().message, "read /f: abandoned");
  EXPECT_TRUE(fed.Made(""));
}

}  // namespace
}  // namespace quillet::family
