#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/check_values.h"
#include "crc/engine.h"
#include "crc/signer.h"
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

constexpr std::size_t kMiB = 1 << 20;

TEST(SignatureTextTest, UpperCaseHexWithAtLeastEightDigits) {
  struct Case {
    std::uint64_t value;
    std::string want;
  };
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
  for (std::size_t size : {kMiB, kMiB + 1, 2 * kMiB + 333}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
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
  const std::string big(kMiB + kMiB / 2, 'q');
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
  const auto sig = signFile("/f", *findAlgorithm("CRC-16/SAS"), "11FF", out_, table_, fs);
  ASSERT_FALSE(sig.error.has_value());
  EXPECT_EQ(sig.text, "0000C961");
  EXPECT_EQ(sig.bytes, 9);
}

}  // namespace
}  // namespace quillet::crc
