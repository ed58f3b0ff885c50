/*
 * Checks the CRC engine. It compares the bitwise reference CalculateCRC with the table-driven
 * Table and Hash, and covers bit reflection, incremental updates split at any point, and Shift for
 * joining the registers of consecutive pieces. The helpers feed data in chosen or random pieces.
 * All random data comes from fixed seeds, so every run and every failure repeats exactly.
 */
#include "crc/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/check_values.h"
#include "crc/fast/sas.h"
#include "crc/signer.h"

namespace quillet::crc {
namespace {

using testing::Bytes;
using testing::CheckValues;

constexpr std::string_view kCheckInput = "123456789";

// Feeds `data` to a fresh Hash in pieces of the given sizes (the last piece
// takes whatever is left) and returns the finished CRC.
std::uint64_t TableCrc(const Table& table, std::span<const std::uint8_t> data,
                       const std::vector<std::size_t>& pieces) {
  Hash hash = Hash::NewHashWithTable(table);
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    // The last listed piece may overshoot the data, so each piece is clamped to what remains and
    // never reads past the end.
    const std::size_t n = std::min(piece, data.size() - at);
    hash.Update(data.subspan(at, n));
    at += n;
  }
  // Whatever the listed pieces left is fed here; with an empty list this feeds the whole buffer at
  // once.
  hash.Update(data.subspan(at));
  return hash.CRC();
}

// Random piece sizes (zero-length pieces included) covering `size` bytes.
std::vector<std::size_t> RandomPieces(std::mt19937& rng, std::size_t size, std::size_t maxPiece) {
  std::uniform_int_distribution<std::size_t> dist(0, maxPiece);
  std::vector<std::size_t> pieces;
  for (std::size_t total = 0; total < size;) {
    pieces.push_back(dist(rng));
    total += pieces.back();
  }
  return pieces;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  return data;
}

// Only the lowest count bits are mirrored and higher bits are kept. For 0x0301 over 8 bits, the
// low byte 0x01 becomes 0x80 and the 0x03 above stays, giving 0x0380. A count of 0 or 1 leaves the
// value unchanged.
TEST(ReflectTest, MirrorsTheLowBitsAndKeepsTheRest) {
  struct Case {
    std::uint64_t in;
    unsigned count;
    std::uint64_t want;
  };
  const std::vector<Case> cases = {
      {0x0301, 8, 0x0380},
      {0x01, 8, 0x80},
      {0xB2AA, 16, 0x554D},
      {0x1, 4, 0x8},
      {0xF0, 4, 0xF0},
      {0xFFFF0001, 16, 0xFFFF8000},
      {0x1, 64, 0x8000000000000000},
      {0xFFFFFFFF00000000, 64, 0x00000000FFFFFFFF},
      {0x123456789ABCDEF0, 0, 0x123456789ABCDEF0},
      {0x5, 1, 0x5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.in << " over " << std::dec << c.count);
    EXPECT_EQ(reflect(c.in, c.count), c.want);
  }
}

// Every row, both engines, the published check value, whatever the split.
TEST(EngineTest, EveryRowGivesItsCheckValueInAnySplit) {
  const auto data = Bytes(kCheckInput);
  std::mt19937 rng(20240611);
  for (const auto& expected : CheckValues()) {
    SCOPED_TRACE(expected.name);
    auto row = findAlgorithm(expected.name);
    ASSERT_TRUE(row.has_value());
    // The engine knows nothing of the seeded routine: its SAS row gives 0.
    const std::string want = expected.name == "CRC-16/SAS" ? "00000000" : expected.check;

    EXPECT_EQ(SignatureText(CalculateCRC(*row, data)), want);

    const Table table = Table::NewTable(*row);
    EXPECT_EQ(SignatureText(TableCrc(table, data, {})), want) << "whole";
    EXPECT_EQ(SignatureText(TableCrc(table, data, std::vector<std::size_t>(9, 1))), want)
        << "byte by byte";
    EXPECT_EQ(SignatureText(TableCrc(table, data, {4})), want) << "1234 + 56789";
    // Twenty random splits into pieces of 0 to 4 bytes, with empty updates included.
    for (int round = 0; round < 20; ++round) {
      const auto pieces = RandomPieces(rng, data.size(), 4);
      EXPECT_EQ(SignatureText(TableCrc(table, data, pieces)), want) << "random split " << round;
    }
  }
}

TEST(EngineTest, TableEngineEqualsBitwiseReferenceOnRandomData) {
  const auto data = RandomBytes(3001, 7);
  std::mt19937 rng(99);
  for (const auto& row : crcValues()) {
    SCOPED_TRACE(row.Name);
    // 3001 random bytes, split into whole and random pieces of up to 700, must match the bitwise
    // reference for every row.
    const std::uint64_t want = CalculateCRC(row, data);
    const Table table = Table::NewTable(row);
    EXPECT_EQ(TableCrc(table, data, {}), want);
    EXPECT_EQ(TableCrc(table, data, RandomPieces(rng, data.size(), 700)), want);
  }
}

TEST(EngineTest, PiecesAcrossTheMebibyteBoundaryMatchTheWholeBuffer) {
  constexpr std::size_t kMiB = 1 << 20;
  const auto data = RandomBytes(2 * kMiB + 4099, 12345);
  // The first split is whole mebibyte pieces, the second has a piece that straddles the boundary,
  // and the third is unaligned everywhere.
  const std::vector<std::vector<std::size_t>> splits = {
      {kMiB, kMiB},                // as signFile reads it
      {kMiB - 1, 2, kMiB},         // a piece straddling the boundary
      {3, kMiB + 5, kMiB - 7, 1},  // unaligned everywhere
  };
  // Both update paths, three widths.
  for (const char* name : {"CRC-32", "CRC-16/XMODEM", "CRC64_WE", "CRC-8/ROHC"}) {
    SCOPED_TRACE(name);
    const auto row = *findAlgorithm(name);
    const std::uint64_t want = CalculateCRC(row, data);
    const Table table = Table::NewTable(row);
    for (const auto& split : splits) EXPECT_EQ(TableCrc(table, data, split), want);
  }
}

// The register over A then B, from the register over A and the one over B
// fed from 0, joined by Shift: for every row and the SAS register, with
// pieces of every kind of length, empty ones included.
TEST(EngineTest, ShiftJoinsTheRegistersOfConsecutivePieces) {
  // Joining rests on the CRC register being linear. The register over A then B equals the register
  // over A shifted by B's length, xored with the register over B started from 0. Only the first
  // piece starts from InitCrc. The expected value comes from UpdateCrcBytewise, so this also
  // compares UpdateCrc with the bytewise path.
  const auto data = RandomBytes(3001, 4242);
  struct Named {
    std::string name;
    const Table* table;
  };
  std::vector<Table> tables;
  for (const auto& row : crcValues()) tables.push_back(Table::NewTable(row));
  std::vector<Named> cases;
  for (const Table& table : tables) cases.push_back({table.algorithm().Name, &table});
  cases.push_back({"SAS register", &SasRegisterTable()});
  // Where the data is cut: every piece from one cut to the next is run from 0.
  const std::vector<std::vector<std::size_t>> cutLists = {
      {},     {0},       {1},    {7},        {1500},           {3000},
      {3001}, {0, 3001}, {1, 2}, {16, 1040}, {255, 256, 2999}, {64, 128, 192, 1024, 2048},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.name);
    const Table& table = *c.table;
    const std::uint64_t want = table.CRC(table.UpdateCrcBytewise(table.InitCrc(), data));
    for (const auto& cuts : cutLists) {
      std::uint64_t joined = table.InitCrc();
      std::size_t from = 0;
      bool first = true;
      // The loop runs one step past the last cut, so the final piece reaches the end of the data.
      // Cuts at 0 or at the end give empty pieces.
      for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : data.size();
        const auto piece = std::span(data).subspan(from, to - from);
        joined = first ? table.UpdateCrc(joined, piece)
                       : table.Shift(joined, piece.size()) ^ table.UpdateCrc(0, piece);
        first = false;
        from = to;
      }
      EXPECT_EQ(table.CRC(joined), want) << "cut at " << ::testing::PrintToString(cuts);
    }
  }
}

TEST(EngineTest, ShiftEqualsFeedingThatManyZeroBytes) {
  const std::vector<std::uint8_t> zeros((1 << 20) + 13, 0);
  const auto data = RandomBytes(100, 77);
  for (const char* name : {"CRC-8", "CRC-8/MAXIM", "CRC-16/XMODEM", "CRC-16/ARC", "CRC-32/BZIP2",
                           "CRC-32C", "CRC64_WE", "CRC64_XZ"}) {
    SCOPED_TRACE(name);
    const Table table = Table::NewTable(*findAlgorithm(name));
    const std::uint64_t start = table.UpdateCrc(table.InitCrc(), data);
    for (std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{255},
          std::size_t{256}, std::size_t{4097}, std::size_t{1} << 20, zeros.size()}) {
      SCOPED_TRACE(count);
      const std::uint64_t fed = table.UpdateCrc(start, std::span(zeros).first(count));
      // The two registers are compared after CRC(), the finishing step, for counts from 0 to past
      // one mebibyte.
      EXPECT_EQ(table.CRC(table.Shift(start, count)), table.CRC(fed));
    }
  }
}

// With no data the result is the finished start value, and Hash, Table and CalculateCRC must agree
// on it.
TEST(EngineTest, EmptyDataGivesTheFinishedStartValue) {
  struct Case {
    std::string name;
    std::uint64_t want;
  };
  const std::vector<Case> cases = {
      {"CRC-32", 0},
      {"CRC-32/MPEG-2", 0xFFFFFFFF},
      {"CRC-16/RIELLO", 0x554D},  // its start value mirrored over 16 bits
      {"CRC-8/ITU", 0x55},
      {"CRC64_GO_ISO", 0},
      {"CRC-16/DECT-R", 0x0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = *findAlgorithm(c.name);
    const Table table = Table::NewTable(row);
    const Hash hash = Hash::NewHashWithTable(table);
    EXPECT_EQ(hash.CRC(), c.want);
    EXPECT_EQ(table.CRC(table.InitCrc()), c.want);
    EXPECT_EQ(CalculateCRC(row, {}), c.want);
  }
}

// Only reflected rows get a mirrored start value: RIELLO's becomes 0x554D over 16 bits, while the
// three unreflected rows keep theirs.
TEST(EngineTest, TableMirrorsTheStartValueOfReflectedRowsOnly) {
  EXPECT_EQ(Table::NewTable(*findAlgorithm("CRC-16/RIELLO")).InitCrc(), 0x554Du);
  EXPECT_EQ(Table::NewTable(*findAlgorithm("CRC-A")).InitCrc(), 0x6363u);
  EXPECT_EQ(Table::NewTable(*findAlgorithm("CRC-16/AUG-CCITT")).InitCrc(), 0x1D0Fu);
  EXPECT_EQ(Table::NewTable(*findAlgorithm("CRC-8/I-CODE")).InitCrc(), 0xFDu);
}

TEST(EngineTest, SasRowGivesZeroForEveryInput) {
  const auto row = *findAlgorithm("CRC-16/SAS");
  const Table table = Table::NewTable(row);
  EXPECT_EQ(table.InitCrc(), 0u);
  for (std::size_t size : {0, 1, 9, 4096}) {
    SCOPED_TRACE(size);
    const auto data = RandomBytes(size, static_cast<std::uint32_t>(size));
    EXPECT_EQ(TableCrc(table, data, {}), 0u);
    EXPECT_EQ(CalculateCRC(row, data), 0u);
  }
}

// CRC() can be read mid-stream and twice in a row without changing the running register, and Reset
// restarts from the start value.
TEST(EngineTest, FinishingDoesNotDisturbTheRunningRegister) {
  const Table table = Table::NewTable(*findAlgorithm("CRC-32"));
  const auto data = Bytes(kCheckInput);
  Hash hash = Hash::NewHashWithTable(table);
  hash.Update(data.first(4));
  EXPECT_EQ(hash.CRC(), CalculateCRC(table.algorithm(), data.first(4)));
  hash.Update(data.subspan(4));
  EXPECT_EQ(hash.CRC(), 0xCBF43926u);
  EXPECT_EQ(hash.CRC(), 0xCBF43926u);

  hash.Reset();
  EXPECT_EQ(hash.CRC(), 0u);
  hash.Update(data);
  EXPECT_EQ(hash.CRC(), 0xCBF43926u);
}

// Widths the catalogue does not use still go through the same code paths,
// including the narrow unreflected branch and a reflected output over an
// unreflected register. Check values from the published CRC catalogues.
TEST(EngineTest, OtherWidthsAndMixedReflectionFollowTheModel) {
  struct Case {
    CRCAlgorithm alg;
    std::uint64_t check;
  };
  // The first two arguments after the name are the width and polynomial, and the boolean pair sets
  // input and output reflection. CRC-12/UMTS is the mixed case, with reflected output over an
  // unreflected register.
  const std::vector<Case> cases = {
      {CrcModel("CRC-3/GSM", 3, 0x3, 0x0, false, false, 0x7), 0x4},
      {CrcModel("CRC-4/G-704", 4, 0x3, 0x0, true, true, 0x0), 0x7},
      {CrcModel("CRC-5/USB", 5, 0x05, 0x1F, true, true, 0x1F), 0x19},
      {CrcModel("CRC-7/MMC", 7, 0x09, 0x00, false, false, 0x00), 0x75},
      {CrcModel("CRC-12/UMTS", 12, 0x80F, 0x000, false, true, 0x000), 0xDAF},
      {CrcModel("CRC-24/OPENPGP", 24, 0x864CFB, 0xB704CE, false, false, 0x000000), 0x21CF02},
  };
  const auto random = RandomBytes(1000, 3);
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alg.Name);
    const auto data = Bytes(kCheckInput);
    const Table table = Table::NewTable(c.alg);
    EXPECT_EQ(CalculateCRC(c.alg, data), c.check);
    EXPECT_EQ(TableCrc(table, data, {}), c.check);
    EXPECT_EQ(TableCrc(table, data, std::vector<std::size_t>(9, 1)), c.check);
    // Random data in random pieces up to 300 bytes must also match the bitwise reference at these
    // widths.
    EXPECT_EQ(TableCrc(table, random, RandomPieces(rng, random.size(), 300)),
              CalculateCRC(c.alg, random));
  }
}

}  // namespace
}  // namespace quillet::crc
