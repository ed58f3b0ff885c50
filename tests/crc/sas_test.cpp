/*
 * Checks the SAS routine on its own and through signFile. The nibble register CREATE_CRC16 is
 * compared with a CRC-16/KERMIT table hash, the byte order of CONVERT_UINT16_TO_BYTE_ARRAY is
 * pinned, and ParseSasSeed is run over accepted and rejected seed strings. The SAS branch of
 * signFile is then driven over an in-memory file system. The signFile tests share one fixture
 * whose captured output collects the message written for a seed that does not parse, so cases
 * either clear it first or check it once at the end.
 */
#include "crc/sas.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/check_values.h"
#include "crc/engine.h"
#include "crc/signer.h"
#include "support/capturing_output.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"

namespace quillet::crc {
namespace {

using quillet::testing::CapturingOutput;
using quillet::testing::Content;
using quillet::testing::FailingOpen;
using quillet::testing::FailingRead;
using quillet::testing::FakeFileSystem;
using quillet::testing::ReadFailure;
using testing::Bytes;

// The exact line signFile writes for a bad seed; the tests compare it in full, so any change of
// wording must be made here too.
constexpr const char* kSeedMessage = "The Sas seed was incorrect, using 0000";

TEST(CreateCrc16Test, NibbleRegisterMatchesTheKermitRow) {
  // From 0 without the final swap the routine is the reflected CRC-16/CCITT.
  const Table kermit = Table::NewTable(*findAlgorithm("CRC-16/KERMIT"));
  // The texts cover zero, one and many bytes; each gets a fresh Hash so no state carries over
  // between texts.
  for (std::string_view text : {"", "1", "123456789", "The quick brown fox"}) {
    SCOPED_TRACE(text);
    Hash hash = Hash::NewHashWithTable(kermit);
    hash.Update(Bytes(text));
    EXPECT_EQ(CREATE_CRC16(Bytes(text), 0, false), hash.CRC());
  }
  // With swap set, the two bytes of the result trade places: 0x2189 becomes 0x8921.
  EXPECT_EQ(CREATE_CRC16(Bytes("123456789"), 0, false), 0x2189);
  EXPECT_EQ(CREATE_CRC16(Bytes("123456789"), 0, true), 0x8921);
  // On empty input the seed comes straight back, swapped or not, so the swap acts on the register
  // itself and not only on processed data.
  EXPECT_EQ(CREATE_CRC16({}, 0x12AB, true), 0xAB12);
  EXPECT_EQ(CREATE_CRC16({}, 0x12AB, false), 0x12AB);
}

TEST(CreateCrc16Test, ConvertWritesTheHighByteFirst) {
  std::uint8_t x[3] = {0, 0, 0x77};
  // The third byte is a guard: it must still hold 0x77 after the call.
  CONVERT_UINT16_TO_BYTE_ARRAY(0x11FF, x);
  EXPECT_EQ(x[0], 0x11);
  EXPECT_EQ(x[1], 0xFF);
  EXPECT_EQ(x[2], 0x77) << "only two bytes are written";
}

TEST(ParseSasSeedTest, AcceptsOnlyPlainHexDigitsUpToFFFF) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> want;
  };
  // Hex digits of either case and any number of leading zeros are accepted while the value fits in
  // 16 bits; an empty string, a 0x prefix, a sign, spaces, a value above FFFF, a non-hex
  // character, an underscore and an embedded NUL all give no value.
  const std::vector<Case> cases = {
      {"0000", 0x0000},
      {"1111", 0x1111},
      {"11FF", 0x11FF},
      {"11ff", 0x11FF},
      {"011FF", 0x11FF},
      {"FFFF", 0xFFFF},
      {"0", 0},
      {"a", 0xA},
      {"00000000000000000000ffff", 0xFFFF},
      {"", std::nullopt},
      {"0x11", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"10000", std::nullopt},
      {"FFFFFFFFFFFFFFFFFFFF1", std::nullopt},
      {"1G", std::nullopt},
      {"11_FF", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seed \"" + c.text + "\"");
    EXPECT_EQ(ParseSasSeed(c.text), c.want);
  }
}

// The SAS branch of signFile, over an in-memory file system.
class SasSignFileTest : public ::testing::Test {
 protected:
  // The row is looked up by name and dereferenced unchecked, so the catalogue must hold
  // CRC-16/SAS; its table is built once and shared by every case.
  SasSignFileTest() : row_(*findAlgorithm("CRC-16/SAS")), table_(Table::NewTable(row_)) {}

  family::FileSignature Sign(const std::string& path, const std::string& seed) {
    return signFile(path, row_, seed, out_, table_, fs_);
  }

  CRCAlgorithm row_;
  Table table_;
  FakeFileSystem fs_;
  CapturingOutput out_;
};

TEST_F(SasSignFileTest, SeedsGiveTheirSignaturesAndBadSeedsFallBackToZero) {
  struct Case {
    std::string seed;
    std::string want;
    bool message;
  };
  // Every rejected seed falls back to 0000, so it gives the same signature as seed 0000 plus
  // exactly one message; valid seeds write none, and 11ff and 011FF sign like 11FF.
  const std::vector<Case> cases = {
      {"0000", "00008921", false}, {"1111", "00002749", false}, {"11FF", "0000C961", false},
      {"FFFF", "0000916F", false}, {"11ff", "0000C961", false}, {"011FF", "0000C961", false},
      {"", "00008921", true},      {"0x11", "00008921", true},  {"10000", "00008921", true},
      {" 11FF", "00008921", true},
  };
  fs_.AddFile("/d/check", Content("123456789"));
  for (const Case& c : cases) {
    SCOPED_TRACE("seed \"" + c.seed + "\"");
    // Cleared per case, so a message from an earlier bad seed cannot count against a later good
    // one.
    out_.lines.clear();
    const auto sig = Sign("/d/check", c.seed);
    ASSERT_FALSE(sig.error.has_value()) << sig.error->message;
    EXPECT_EQ(sig.text, c.want);
    EXPECT_EQ(sig.bytes, 9);
    EXPECT_EQ(out_.lines,
              c.message ? std::vector<std::string>{kSeedMessage} : std::vector<std::string>{});
  }
}

TEST_F(SasSignFileTest, EmptyFileGivesTheSeedItself) {
  fs_.AddFile("/d/empty", {});
  // With no data the signature is the seed as written, not swapped: 11FF gives 000011FF, padded to
  // eight digits.
  EXPECT_EQ(Sign("/d/empty", "11FF").text, "000011FF");
  EXPECT_EQ(Sign("/d/empty", "0000").text, "00000000");
  EXPECT_EQ(Sign("/d/empty", "0000").bytes, 0);
  EXPECT_TRUE(out_.lines.empty());
}

TEST_F(SasSignFileTest, WholeFileIsSignedWhateverTheReadSize) {
  // More than one read request's worth, so the file arrives in pieces.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  // The pattern i*31+7 keeps bytes varying through the file, so a piece dropped or repeated
  // between reads changes the result.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + 7);
  fs_.AddFile("/d/big", Content(content));
  const auto sig = Sign("/d/big", "ABCD");
  ASSERT_FALSE(sig.error.has_value());
  EXPECT_EQ(sig.bytes, static_cast<std::int64_t>(content.size()));
  // The seed ABCD reaches the routine as 0xCDAB with swap on; the expectation covers the whole
  // buffer in one call, so it holds only if every read reaches the register in order.
  EXPECT_EQ(sig.text, SignatureText(CREATE_CRC16(Bytes(content), 0xCDAB, true)));
}

TEST_F(SasSignFileTest, ReadFailuresAreOrdinaryErrorsAndWriteNoSeedMessage) {
  struct Case {
    std::string name;
    FakeFileSystem::File file;
    std::string want;
  };
  // In the SAS branch every failure is ordinary, including a read that fails after delivering
  // data.
  const std::vector<Case> cases = {
      {"open fails", FailingOpen("open /d/f: permission denied"), "open /d/f: permission denied"},
      {"read fails with data", FailingRead("123456789", 4, ReadFailure::WithData),
       "read: input/output error"},
      {"read fails without data", FailingRead("123456789", 0, ReadFailure::WithoutData),
       "read: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.AddFile("/d/f", c.file);
    // An invalid seed is passed on purpose; the check after the loop shows that no seed message is
    // written when the open or the read fails.
    const auto sig = Sign("/d/f", "not a seed");
    ASSERT_TRUE(sig.error.has_value());
    EXPECT_FALSE(sig.error->IsFatal());
    EXPECT_EQ(sig.error->message, c.want);
    EXPECT_EQ(sig.text, "");
    EXPECT_EQ(sig.bytes, 0);
  }
  EXPECT_TRUE(out_.lines.empty());
  // A path never added to the fake file system gives an open error with a system-style message.
  EXPECT_EQ(Sign("/d/missing", "").error->message, "open /d/missing: No such file or directory");
}

}  // namespace
}  // namespace quillet::crc
