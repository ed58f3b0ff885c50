#include "crc/fast/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/engine.h"
#include "crc/fast/kernel.h"
#include "crc/fast/sas.h"
#include "crc/sas.h"

namespace quillet::crc {
namespace {

// Puts the best kernel back whatever a test forced.
class KernelTest : public ::testing::Test {
 protected:
  ~KernelTest() override { ForceKernelForTesting(BestKernel()); }

  // Forces `kernel` and checks that the engine took it.
  static void Use(Kernel kernel) {
    ASSERT_TRUE(ForceKernelForTesting(kernel));
    ASSERT_EQ(ActiveKernel(), kernel);
  }
};

// How the pieces of one computation are fed.
enum class Feed {
  Fast,       // UpdateCrc throughout
  Bytewise,   // UpdateCrcBytewise throughout
  Alternate,  // the two in turn, handing the register across
};

// The finished CRC of `data` fed in `pieces` (the rest after them as one more).
std::uint64_t FeedAndFinish(const Table& table, std::span<const std::uint8_t> data,
                            const std::vector<std::size_t>& pieces, Feed feed) {
  std::uint64_t reg = table.InitCrc();
  std::size_t at = 0;
  bool fast = feed != Feed::Bytewise;
  auto feedPiece = [&](std::span<const std::uint8_t> piece) {
    reg = fast ? table.UpdateCrc(reg, piece) : table.UpdateCrcBytewise(reg, piece);
    if (feed == Feed::Alternate) fast = !fast;
  };
  for (std::size_t piece : pieces) {
    const std::size_t n = std::min(piece, data.size() - at);
    feedPiece(data.subspan(at, n));
    at += n;
  }
  feedPiece(data.subspan(at));
  return table.CRC(reg);
}

// Random piece sizes up to `maxPiece` (zero included) covering `size` bytes.
std::vector<std::size_t> RandomPieces(std::mt19937& rng, std::size_t size, std::size_t maxPiece) {
  std::uniform_int_distribution<std::size_t> dist(0, maxPiece);
  std::vector<std::size_t> pieces;
  for (std::size_t total = 0; total < size;) {
    pieces.push_back(dist(rng));
    total += pieces.back();
  }
  return pieces;
}

// `size` random bytes starting `offset` bytes into a buffer, so that the
// kernels meet every alignment.
class Sample {
 public:
  Sample(std::mt19937& rng, std::size_t size, std::size_t offset)
      : buffer_(size + offset), offset_(offset) {
    for (auto& b : buffer_) b = static_cast<std::uint8_t>(rng());
  }
  std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(buffer_).subspan(offset_);
  }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t offset_;
};

// Every catalogue row, plus widths that are not whole bytes, a mixed
// reflection and a 64-bit unreflected row with a start value.
std::vector<CRCAlgorithm> Rows() {
  std::vector<CRCAlgorithm> rows = crcValues();
  rows.push_back(CrcModel("CRC-3/GSM", 3, 0x3, 0x0, false, false, 0x7));
  rows.push_back(CrcModel("CRC-5/USB", 5, 0x05, 0x1F, true, true, 0x1F));
  rows.push_back(CrcModel("CRC-7/MMC", 7, 0x09, 0x00, false, false, 0x00));
  rows.push_back(CrcModel("CRC-12/UMTS", 12, 0x80F, 0x000, false, true, 0x000));
  rows.push_back(CrcModel("CRC-24/OPENPGP", 24, 0x864CFB, 0xB704CE, false, false, 0x000000));
  rows.push_back(CrcModel("CRC-40/GSM", 40, 0x0004820009, 0, false, false, 0xFFFFFFFFFF));
  rows.push_back(CrcModel("CRC-31/PHILIPS", 31, 0x04C11DB7, 0x7FFFFFFF, false, false, 0x7FFFFFFF));
  rows.push_back(CrcModel("CRC-64/REFLECTED-ECMA", 64, 0x42F0E1EBA9EA3693, 0x0123456789ABCDEF,
                       true, true, 0));
  return rows;
}

// The lengths around every kernel's thresholds and block sizes (the portable
// one works in blocks of three 4 KiB stretches), then random.
std::vector<std::size_t> Lengths(std::mt19937& rng) {
  std::vector<std::size_t> lengths = {0,    1,    7,    8,    15,   16,    17,    31,   32,
                                      63,   64,   65,   127,  128,  129,   255,   256,  257,
                                      320,  383,  511,  512,  513,  575,   767,   1023, 1024,
                                      1025, 4096, 12287, 12288, 12289, 24593};
  std::uniform_int_distribution<std::size_t> dist(0, 6000);
  for (int i = 0; i < 8; ++i) lengths.push_back(dist(rng));
  return lengths;
}

// The main property: for every row, every length and every alignment, the
// fast path, the byte-wise engine, the two mixed piece by piece and the
// bitwise reference agree, under every kernel this processor has.
TEST_F(KernelTest, EveryRowMatchesTheReferenceUnderEveryKernel) {
  std::mt19937 rng(20250611);
  std::uniform_int_distribution<std::size_t> offsets(0, 63);
  for (const CRCAlgorithm& row : Rows()) {
    SCOPED_TRACE(row.Name);
    const Table table = Table::NewTable(row);
    const std::uint64_t mask = row.Size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << row.Size) - 1;
    for (std::size_t length : Lengths(rng)) {
      const Sample sample(rng, length, offsets(rng));
      const auto data = sample.bytes();
      const std::uint64_t want = CalculateCRC(row, data);
      ASSERT_EQ(FeedAndFinish(table, data, {}, Feed::Bytewise), want) << length << " bytes";
      // The fast register is the byte-wise one, without the bits above the
      // width that unreflected rows pile up.
      const std::uint64_t bytewise = table.UpdateCrcBytewise(table.InitCrc(), data);
      const std::uint64_t wantRegister = row.ReflectIn ? bytewise : bytewise & mask;
      const auto pieces = RandomPieces(rng, length, 700);
      for (Kernel kernel : AvailableKernels()) {
        SCOPED_TRACE(::testing::Message() << KernelName(kernel) << ", " << length << " bytes");
        Use(kernel);
        EXPECT_EQ(FeedAndFinish(table, data, {}, Feed::Fast), want) << "whole";
        EXPECT_EQ(table.UpdateCrc(table.InitCrc(), data), wantRegister) << "register";
        EXPECT_EQ(FeedAndFinish(table, data, pieces, Feed::Fast), want) << "random pieces";
        EXPECT_EQ(FeedAndFinish(table, data, pieces, Feed::Alternate), want) << "engines in turn";
      }
    }
  }
}

// Signing reads 1 MiB at a time; an odd-sized buffer at an odd address, whole
// and in large random pieces, exercises the wide kernels' main loops.
TEST_F(KernelTest, MebibyteBuffersMatchTheByteWiseEngine) {
  std::mt19937 rng(77);
  const Sample sample(rng, (1 << 20) + 4099, 5);
  const auto data = sample.bytes();
  for (const CRCAlgorithm& row : Rows()) {
    SCOPED_TRACE(row.Name);
    const Table table = Table::NewTable(row);
    const std::uint64_t want = FeedAndFinish(table, data, {}, Feed::Bytewise);
    const auto pieces = RandomPieces(rng, data.size(), 300000);
    for (Kernel kernel : AvailableKernels()) {
      SCOPED_TRACE(KernelName(kernel));
      Use(kernel);
      EXPECT_EQ(FeedAndFinish(table, data, {}, Feed::Fast), want);
      EXPECT_EQ(FeedAndFinish(table, data, pieces, Feed::Alternate), want);
    }
  }
}

// Rows the bitwise reference does not model the same way: start values with
// bits above the width (they shift down into a reflected register), a
// polynomial wider than its row, and widths outside 1 … 64 (no fast path).
// The fast path must still finish exactly as the byte-wise engine does.
TEST_F(KernelTest, UnusualRowsFinishAsTheByteWiseEngineDoes) {
  const std::vector<CRCAlgorithm> rows = {
      CrcModel("wide start, reflected 16", 16, 0x1021, 0xFEDCBA9876540000, true, true, 0),
      CrcModel("wide start, reflected 32", 32, 0x04C11DB7, 0xFFFFFFFFFFFFFFFF, true, true, 0xFFFF),
      CrcModel("wide start, unreflected 16", 16, 0x8005, 0x123456789ABCFFFF, false, false, 0),
      CrcModel("wide start, mixed reflection", 24, 0x864CFB, 0xABCDEF0123456789, true, false, 1),
      CrcModel("poly above the width", 8, 0x1207, 0xFF, false, false, 0),
      CrcModel("width 0", 0, 0x7, 0x5, false, false, 0),
      CrcModel("width 65", 65, 0x42F0E1EBA9EA3693, 0x1, false, false, 0),
  };
  std::mt19937 rng(3);
  for (const CRCAlgorithm& row : rows) {
    SCOPED_TRACE(row.Name);
    const Table table = Table::NewTable(row);
    for (std::size_t length : {0, 1, 3, 9, 100, 2000}) {
      const Sample sample(rng, length, 1);
      const auto data = sample.bytes();
      const std::uint64_t want = FeedAndFinish(table, data, {}, Feed::Bytewise);
      const auto pieces = RandomPieces(rng, length, 40);
      for (Kernel kernel : AvailableKernels()) {
        SCOPED_TRACE(::testing::Message() << KernelName(kernel) << ", " << length << " bytes");
        Use(kernel);
        EXPECT_EQ(FeedAndFinish(table, data, {}, Feed::Fast), want);
        EXPECT_EQ(FeedAndFinish(table, data, pieces, Feed::Alternate), want);
      }
    }
  }
}

TEST(KernelChoiceTest, PortableIsAlwaysThereAndTheBestComesLast) {
  const std::vector<Kernel> kernels = AvailableKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), Kernel::Portable);
  EXPECT_EQ(kernels.back(), BestKernel());
  EXPECT_EQ(ActiveKernel(), BestKernel());
  for (Kernel k : {Kernel::Portable, Kernel::Pclmul, Kernel::Avx2Vpclmul, Kernel::Avx512Vpclmul}) {
    SCOPED_TRACE(KernelName(k));
    const bool listed = std::find(kernels.begin(), kernels.end(), k) != kernels.end();
    EXPECT_EQ(KernelAvailable(k), listed);
    if (!listed) {
      // Forcing a kernel the processor lacks must not take effect.
      EXPECT_FALSE(ForceKernelForTesting(k));
      EXPECT_EQ(ActiveKernel(), BestKernel());
    }
  }
}

// The SAS branch runs the fast engine in place of the nibble routine: same
// register for every start value, length and split.
TEST_F(KernelTest, SasRegisterMatchesTheNibbleRoutine) {
  std::mt19937 rng(1111);
  std::uniform_int_distribution<unsigned> seeds(0, 0xFFFF);
  std::vector<std::size_t> lengths = {0, 1, 2, 15, 16, 17, 64, 255, 256, 513, 4097, (1 << 20) + 3};
  for (std::size_t length : lengths) {
    const Sample sample(rng, length, length % 7);
    const auto data = sample.bytes();
    const auto seed = static_cast<std::uint16_t>(seeds(rng));
    const std::uint16_t want = CREATE_CRC16(data, seed, false);
    const auto pieces = RandomPieces(rng, length, length / 3 + 1);
    for (Kernel kernel : AvailableKernels()) {
      SCOPED_TRACE(::testing::Message() << KernelName(kernel) << ", " << length << " bytes, seed "
                                        << seed);
      Use(kernel);
      EXPECT_EQ(AdvanceSasRegister(data, seed), want);
      std::uint16_t reg = seed;
      std::size_t at = 0;
      for (std::size_t piece : pieces) {
        const std::size_t n = std::min(piece, data.size() - at);
        reg = AdvanceSasRegister(data.subspan(at, n), reg);
        at += n;
      }
      EXPECT_EQ(reg, want) << "in pieces";
    }
  }
}

}  // namespace
}  // namespace quillet::crc
