/*
 * Tests signFile for ordinary CRC rows, along with the formatting done by SignatureText. Files are
 * signed both on a real temporary disk and on the in-memory file system, and the tests check error
 * messages and fatality for open and read failures, dispatch of the SAS row to the seeded routine,
 * and splitting a large file across several jobs. Expectations are fixed strings or the bitwise
 * reference CalculateCRC over the whole content, so any chunking inside signFile must reproduce
 * the single-pass result. For CRC rows a read failure is fatal only when the failing read
 * delivered bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/check_values.h"
#include "crc/engine.h"
#include "crc/signer.h"
#include "family/file_stream.h"
#include "support/capturing_output.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/temp_dir.h"

namespace quillet::crc {
namespace {

using quillet::testing::CapturingOutput;
using quillet::testing::Content;
using quillet::testing::FailingRead;
using quillet::testing::FakeFileSystem;
using quillet::testing::ReadFailure;
using quillet::testing::TempDir;
using testing::Bytes;

// The read size the tests assume for signFile; sizes and failure offsets are placed around its
// multiples.
constexpr std::size_t kMiB = 1 << 20;

TEST(SignatureTextTest, UpperCaseHexWithAtLeastEightDigits) {
  struct Case {
    std::uint64_t value;
    std::string want;
  };
  // Upper-case hex, zero-padded to eight digits but never cut: 0x123456789 keeps all nine digits,
  // so the width follows the value and not the row.
  const std::vector<Case> cases = {
      {0, "00000000"},
      {0xF4, "000000F4"},    // 8-bit
      {0x29B1, "000029B1"},  // 16-bit
      {0xabcdef, "00ABCDEF"},
      {0xCBF43926, "CBF43926"},                  // 32-bit
      {0x123456789, "123456789"},                // 64-bit, nine digits
      {0x6C40DF5F0B497347, "6C40DF5F0B497347"},  // 64-bit, sixteen digits
      {0xFFFFFFFFFFFFFFFF, "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(SignatureText(c.value), c.want);
  }
}

class SignFileTest : public ::testing::Test {
 protected:
  // Every fixture test signs with CRC-32 and an empty seed; the lookup is dereferenced unchecked.
  SignFileTest() : row_(*findAlgorithm("CRC-32")), table_(Table::NewTable(row_)) {}

  family::FileSignature Sign(const std::string& path, const platform::FileSystem& fs) {
    return signFile(path, row_, "", out_, table_, fs);
  }

  CRCAlgorithm row_;
  Table table_;
  CapturingOutput out_;
};

TEST_F(SignFileTest, SignsAFileOnDisk) {
  TempDir dir;
  // Fixed expected strings check the real read path without relying on the reference: 123456789
  // gives CBF43926, and an empty file gives 00000000.
  const auto sig = Sign(dir.WriteFile("check.txt", "123456789"), platform::RealFileSystem());
  ASSERT_FALSE(sig.error.has_value()) << sig.error->message;
  EXPECT_EQ(sig.text, "CBF43926");
  EXPECT_EQ(sig.bytes, 9);

  const auto empty = Sign(dir.WriteFile("empty", ""), platform::RealFileSystem());
  ASSERT_FALSE(empty.error.has_value());
  EXPECT_EQ(empty.text, "00000000");
  EXPECT_EQ(empty.bytes, 0);
  EXPECT_TRUE(out_.lines.empty());
}

TEST_F(SignFileTest, UnopenableFileReturnsTheOpenErrorUnchanged) {
  TempDir dir;
  // A path below a regular file cannot be opened, not even by root.
  const std::string path = dir.WriteFile("plain", "x") + "/below";
  // The expected message is taken from the real file system itself, so the test holds whatever
  // wording the platform uses and checks that signFile passes it through unchanged.
  const auto expected = platform::RealFileSystem().OpenRead(path);
  ASSERT_FALSE(expected.ok());

  const auto sig = Sign(path, platform::RealFileSystem());
  ASSERT_TRUE(sig.error.has_value());
  EXPECT_FALSE(sig.error->IsFatal());
  EXPECT_EQ(sig.error->message, expected.error().message);
  EXPECT_EQ(sig.text, "");
  EXPECT_EQ(sig.bytes, 0);
}

TEST_F(SignFileTest, FilesLargerThanOneReadEqualTheWholeBufferCrc) {
  FakeFileSystem fs;
  // Exactly one read, one byte over, and two reads plus part of a third.
  for (std::size_t size : {kMiB, kMiB + 1, 2 * kMiB + 333}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
    // Adding /f again replaces the previous size's content, as the byte count check below relies
    // on.
    fs.AddFile("/f", Content(content));
    const auto sig = Sign("/f", fs);
    ASSERT_FALSE(sig.error.has_value());
    EXPECT_EQ(sig.bytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(sig.text, SignatureText(CalculateCRC(row_, Bytes(content))));
  }
}

TEST_F(SignFileTest, ReadFailuresWithDataAreFatalWithoutDataOrdinary) {
  struct Case {
    std::string name;
    FakeFileSystem::File file;
    bool fatal;
  };
  // One and a half reads of content, so an offset past kMiB falls inside the second read.
  const std::string big(kMiB + kMiB / 2, 'q');
  // Failing at offset 5 with data delivers five bytes in the first read, and failing at kMiB+10
  // delivers ten bytes of the second; both are fatal, while the same offsets without data are
  // ordinary. Text stays empty and bytes zero in all cases, so partial progress is never reported.
  const std::vector<Case> cases = {
      {"first read fails with data", FailingRead("123456789", 5, ReadFailure::WithData), true},
      {"second read fails with data", FailingRead(big, kMiB + 10, ReadFailure::WithData), true},
      {"first read fails without data", FailingRead("123456789", 0, ReadFailure::WithoutData),
       false},
      {"second read fails without data", FailingRead(big, kMiB + 10, ReadFailure::WithoutData),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    FakeFileSystem::File file = c.file;
    // One message for every case, so the expectation below does not depend on the helper's
    // default.
    file.readError = "read /f: input/output error";
    fs.AddFile("/f", file);
    const auto sig = Sign("/f", fs);
    ASSERT_TRUE(sig.error.has_value());
    EXPECT_EQ(sig.error->IsFatal(), c.fatal);
    EXPECT_EQ(sig.error->message, "read /f: input/output error");
    EXPECT_EQ(sig.text, "");
    EXPECT_EQ(sig.bytes, 0);
  }
  EXPECT_TRUE(out_.lines.empty());
}

TEST_F(SignFileTest, SasNameTakesTheSeededRoutineWhateverTableIsPassed) {
  FakeFileSystem fs;
  fs.AddFile("/f", Content("123456789"));
  // The CRC-32 table is passed in, yet the text equals the seed 11FF result sas_test expects, so
  // for this row the table is not used.
  const auto sig = signFile("/f", *findAlgorithm("CRC-16/SAS"), "11FF", out_, table_, fs);
  ASSERT_FALSE(sig.error.has_value());
  EXPECT_EQ(sig.text, "0000C961");
  EXPECT_EQ(sig.bytes, 9);
}

// Random bytes, the same on every run.
std::string RandomContent(std::size_t size, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::string content(size, '\0');
  // Eight bytes per draw; the last copy is cut to what remains, so sizes not divisible by eight
  // stay inside the string.
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = rng();
    std::memcpy(content.data() + i, &word, std::min<std::size_t>(8, size - i));
  }
  return content;
}

// Rows of each width, reflected and not, and the seeded SAS routine.
const std::vector<std::string>& SplitRows() {
  // Names must match catalogue entries exactly, since SignOn dereferences the lookup without a
  // check.
  static const std::vector<std::string> rows = {"CRC-8",      "CRC-8/MAXIM",  "CRC-16/XMODEM",
                                                "CRC-16/ARC", "CRC-32/BZIP2", "CRC-32",
                                                "CRC64_WE",   "CRC64_XZ",     "CRC-16/SAS"};
  return rows;
}

// Signs `path` with the row `name` (SAS with seed 11FF) on `jobs` jobs.
family::FileSignature SignOn(const std::string& name, const std::string& path,
                             const platform::FileSystem& fs, unsigned jobs) {
  const CRCAlgorithm row = *findAlgorithm(name);
  const Table table = Table::NewTable(row);
  CapturingOutput out;
  // Each call builds its own row, table and output, so runs with different job counts share no
  // state.
  return signFile(path, row, "11FF", out, table, fs, jobs);
}

TEST(SplitSignFileTest, LargeFilesSignTheSameOnAnyNumberOfJobs) {
  // The sizes sit on kSplitMin, one byte either side of it, and well above it (three reads plus
  // five bytes), so both sides of that threshold are compared with the one-job signature.
  const std::size_t split = static_cast<std::size_t>(family::kSplitMin);
  FakeFileSystem fs;
  fs.AddFile("/f", Content(RandomContent(split + 3 * family::kReadChunk + 5, 1)));
  // Largest first: each size is the one before cut short.
  for (std::size_t size : {split + 3 * family::kReadChunk + 5, split + 1, split, split - 1}) {
    // Take removes the file so it can be cut shorter and added back; going largest first lets one
    // generated content serve every size.
    FakeFileSystem::File file = fs.Take("/f");
    file.content.resize(size);
    fs.AddFile("/f", std::move(file));
    for (const std::string& name : SplitRows()) {
      SCOPED_TRACE(::testing::Message() << name << ", " << size << " bytes");
      const family::FileSignature whole = SignOn(name, "/f", fs, 1);
      ASSERT_FALSE(whole.error.has_value()) << whole.error->message;
      // Two, three and four jobs place range boundaries differently; each must give the same text
      // and count every byte.
      for (unsigned jobs : {2u, 3u, 4u}) {
        const family::FileSignature split = SignOn(name, "/f", fs, jobs);
        ASSERT_FALSE(split.error.has_value()) << split.error->message;
        EXPECT_EQ(split.text, whole.text) << jobs << " jobs";
        EXPECT_EQ(split.bytes, static_cast<std::int64_t>(size)) << jobs << " jobs";
      }
    }
  }
}

TEST(SplitSignFileTest, ALargeFileOnDiskSignsTheSameOnAnyNumberOfJobs) {
  TempDir dir;
  // Just over kSplitMin with an uneven remainder, on a real disk, so the split path runs on the
  // platform's own reads.
  const std::string path =
      dir.WriteFile("large", RandomContent(static_cast<std::size_t>(family::kSplitMin) + 12345, 2));
  for (const std::string& name : {std::string("CRC-32"), std::string("CRC-16/SAS")}) {
    SCOPED_TRACE(name);
    const family::FileSignature whole = SignOn(name, path, platform::RealFileSystem(), 1);
    ASSERT_FALSE(whole.error.has_value()) << whole.error->message;
    for (unsigned jobs : {2u, 4u}) {
      const family::FileSignature split = SignOn(name, path, platform::RealFileSystem(), jobs);
      ASSERT_FALSE(split.error.has_value()) << split.error->message;
      EXPECT_EQ(split.text, whole.text) << jobs << " jobs";
      EXPECT_EQ(split.bytes, whole.bytes) << jobs << " jobs";
    }
  }
}

TEST(SplitSignFileTest, ReadFailuresInAnyRangeKeepTheFamilysMeaning) {
  // On two jobs the file is read in two ranges of 33 reads each.
  const std::size_t size = static_cast<std::size_t>(family::kSplitMin) + 2 * kMiB;
  // Where the second range, and so a fresh read, begins on two jobs.
  const std::size_t second = 33 * kMiB;
  struct Case {
    std::string name;
    std::string row;
    std::size_t failAt;
    ReadFailure failure;
    bool fatal;
  };
  // One byte past a read's start with data delivers that byte, which is fatal for CRC-32 in either
  // range; failing exactly at a read's start delivers nothing, so it is ordinary. The SAS row
  // keeps every read failure ordinary.
  const std::vector<Case> cases = {
      {"CRC, first range, with data", "CRC-32", 5 * kMiB + 1, ReadFailure::WithData, true},
      {"CRC, second range, with data", "CRC-32", second + 1, ReadFailure::WithData, true},
      {"CRC, second range, no data", "CRC-32", second + 1, ReadFailure::WithoutData, false},
      {"CRC, a read's start, with data", "CRC-32", second, ReadFailure::WithData, false},
      {"SAS, first range, with data", "CRC-16/SAS", 5 * kMiB + 1, ReadFailure::WithData, false},
      {"SAS, second range, with data", "CRC-16/SAS", second + 1, ReadFailure::WithData, false},
  };
  FakeFileSystem fs;
  fs.AddFile("/f", Content(RandomContent(size, 3)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Take then AddFile swaps in a failing copy of the same bytes, so every case reads identical
    // content up to its failure.
    fs.AddFile("/f", FailingRead(std::move(fs.Take("/f").content), c.failAt, c.failure,
                                 "read /f: input/output error"));
    // One job and two jobs must agree on message and fatality.
    for (unsigned jobs : {1u, 2u}) {
      const family::FileSignature sig = SignOn(c.row, "/f", fs, jobs);
      ASSERT_TRUE(sig.error.has_value()) << jobs << " jobs";
      EXPECT_EQ(sig.error->message, "read /f: input/output error") << jobs << " jobs";
      EXPECT_EQ(sig.error->IsFatal(), c.fatal) << jobs << " jobs";
      EXPECT_EQ(sig.text, "") << jobs << " jobs";
    }
  }
}

}  // namespace
}  // namespace quillet::crc
