/*
 * Builds the CRC parameter catalogue once and looks its rows up by exact name. CrcModel fills a
 * CRCAlgorithm field by field, and the private alias Row keeps each table entry on one line.
 * BuildCatalogue runs only on the first call to crcValues, whose static vector then serves every
 * later lookup. findAlgorithm walks that vector in stored order and returns a copy of the first
 * row whose name matches.
 */
#include "crc/catalogue.h"

#include <cstdint>
#include <string>
#include <utility>

namespace quillet::crc {

// The name is taken by value and moved into the row, so each string literal in the table is turned
// into a std::string only once.
CRCAlgorithm CrcModel(std::string name, std::uint64_t size, std::uint64_t poly,
                             std::uint64_t initial, bool reflectIn, bool reflectOut,
                             std::uint64_t xorOut) {
  CRCAlgorithm row;
  row.Name = std::move(name);
  row.Size = size;
  row.Poly = poly;
  row.Initial = initial;
  row.ReflectIn = reflectIn;
  row.ReflectOut = reflectOut;
  row.XorOut = xorOut;
  return row;
}

namespace {

// One table row: CrcModel under a short name, so that every row fits a line.
constexpr auto* Row = &CrcModel;

std::vector<CRCAlgorithm> BuildCatalogue() {
  // T and F exist only to keep each row to one line; they stand for ReflectIn and ReflectOut in
  // that order.
  constexpr bool T = true;
  constexpr bool F = false;
  // Rows are grouped 32-, 16-, 64- and then 8-bit, not by width. crcValues exposes exactly this
  // order, and the header's count of 47 depends on the number of rows kept here.
  return {
      // 32-bit
      Row("CRC-32", 32, 0x04C11DB7, 0xFFFFFFFF, T, T, 0xFFFFFFFF),
      Row("CRC-32/BZIP2", 32, 0x04C11DB7, 0xFFFFFFFF, F, F, 0xFFFFFFFF),
      Row("CRC-32C", 32, 0x1EDC6F41, 0xFFFFFFFF, T, T, 0xFFFFFFFF),
      Row("CRC-32D", 32, 0xA833982B, 0xFFFFFFFF, T, T, 0xFFFFFFFF),
      Row("CRC-32/MPEG-2", 32, 0x04C11DB7, 0xFFFFFFFF, F, F, 0x00000000),
      Row("CRC-32/POSIX", 32, 0x04C11DB7, 0x00000000, F, F, 0xFFFFFFFF),
      Row("CRC-32Q", 32, 0x814141AB, 0x00000000, F, F, 0x00000000),
      Row("CRC-32/JAMCRC", 32, 0x04C11DB7, 0xFFFFFFFF, T, T, 0x00000000),
      Row("CRC-32/XFER", 32, 0x000000AF, 0x00000000, F, F, 0x00000000),
      // 16-bit. "CRC-16/SAS" only names the seeded routine and gives the width.
      Row("CRC-16/SAS", 16, 0x0000, 0x0000, F, F, 0x0000),
      Row("CRC-16/CCITT-FALSE", 16, 0x1021, 0xFFFF, F, F, 0x0000),
      Row("CRC-16/ARC", 16, 0x8005, 0x0000, T, T, 0x0000),
      Row("CRC-16/AUG-CCITT", 16, 0x1021, 0x1D0F, F, F, 0x0000),
      Row("CRC-16/BUYPASS", 16, 0x8005, 0x0000, F, F, 0x0000),
      Row("CRC-16/CDMA2000", 16, 0xC867, 0xFFFF, F, F, 0x0000),
      Row("CRC-16/DDS-110", 16, 0x8005, 0x800D, F, F, 0x0000),
      Row("CRC-16/DECT-R", 16, 0x0589, 0x0000, F, F, 0x0001),
      Row("CRC-16/DECT-X", 16, 0x0589, 0x0000, F, F, 0x0000),
      Row("CRC-16/DNP", 16, 0x3D65, 0x0000, T, T, 0xFFFF),
      Row("CRC-16/EN-13757", 16, 0x3D65, 0x0000, F, F, 0xFFFF),
      Row("CRC-16/GENIBUS", 16, 0x1021, 0xFFFF, F, F, 0xFFFF),
      Row("CRC-16/MAXIM", 16, 0x8005, 0x0000, T, T, 0xFFFF),
      Row("CRC-16/MCRF4XX", 16, 0x1021, 0xFFFF, T, T, 0x0000),
      Row("CRC-16/RIELLO", 16, 0x1021, 0xB2AA, T, T, 0x0000),
      Row("CRC-16/T10-DIF", 16, 0x8BB7, 0x0000, F, F, 0x0000),
      Row("CRC-16/TELEDISK", 16, 0xA097, 0x0000, F, F, 0x0000),
      Row("CRC-16/TMS37157", 16, 0x1021, 0x89EC, T, T, 0x0000),
      Row("CRC-16/USB", 16, 0x8005, 0xFFFF, T, T, 0xFFFF),
      Row("CRC-A", 16, 0x1021, 0xC6C6, T, T, 0x0000),
      Row("CRC-16/KERMIT", 16, 0x1021, 0x0000, T, T, 0x0000),
      Row("CRC-16/MODBUS", 16, 0x8005, 0xFFFF, T, T, 0x0000),
      Row("CRC-16/X-25", 16, 0x1021, 0xFFFF, T, T, 0xFFFF),
      Row("CRC-16/XMODEM", 16, 0x1021, 0x0000, F, F, 0x0000),
      // 64-bit
      Row("CRC64_ECMA_182", 64, 0x42F0E1EBA9EA3693, 0x0000000000000000, F, F, 0x0000000000000000),
      Row("CRC64_GO_ISO", 64, 0x000000000000001B, 0xFFFFFFFFFFFFFFFF, T, T, 0xFFFFFFFFFFFFFFFF),
      Row("CRC64_WE", 64, 0x42F0E1EBA9EA3693, 0xFFFFFFFFFFFFFFFF, F, F, 0xFFFFFFFFFFFFFFFF),
      Row("CRC64_XZ", 64, 0x42F0E1EBA9EA3693, 0xFFFFFFFFFFFFFFFF, T, T, 0xFFFFFFFFFFFFFFFF),
      // 8-bit
      Row("CRC-8", 8, 0x07, 0x00, F, F, 0x00),
      Row("CRC-8/CDMA2000", 8, 0x9B, 0xFF, F, F, 0x00),
      Row("CRC-8/DARC", 8, 0x39, 0x00, T, T, 0x00),
      Row("CRC-8/DVB-S2", 8, 0xD5, 0x00, F, F, 0x00),
      Row("CRC-8/EBU", 8, 0x1D, 0xFF, T, T, 0x00),
      Row("CRC-8/I-CODE", 8, 0x1D, 0xFD, F, F, 0x00),
      Row("CRC-8/ITU", 8, 0x07, 0x00, F, F, 0x55),
      Row("CRC-8/MAXIM", 8, 0x31, 0x00, T, T, 0x00),
      Row("CRC-8/ROHC", 8, 0x07, 0xFF, T, T, 0x00),
      Row("CRC-8/WCDMA", 8, 0x9B, 0x00, T, T, 0x00),
  };
}

}  // namespace

const std::vector<CRCAlgorithm>& crcValues() {
  // A function-local static is built on the first call, and C++ makes that first build happen once
  // even under concurrent callers. The returned reference stays valid for the rest of the program.
  static const std::vector<CRCAlgorithm> rows = BuildCatalogue();
  return rows;
}

// A linear scan over the rows. The comparison is whole-string equality, so "CRC-32" never matches
// "CRC-32/BZIP2". The match is returned by value, so callers may change their copy without
// touching the catalogue.
std::optional<CRCAlgorithm> findAlgorithm(std::string_view theAlgorithm) {
  for (const CRCAlgorithm& row : crcValues()) {
    if (row.Name == theAlgorithm) return row;
  }
  return std::nullopt;
}

}  // namespace quillet::crc
