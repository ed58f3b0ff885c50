#pragma once

// The published check value of every catalogue row: the signature text of the
// nine ASCII bytes 123456789, rows in the catalogue's stored order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::crc::testing {

struct CheckValue {
  std::string name;
  std::uint64_t width;
  std::string check;
};

// "CRC-16/SAS" holds the seeded routine's value for seed 0000; the table
// engine gives 0 for that row.
inline const std::vector<CheckValue>& CheckValues() {
  static const std::vector<CheckValue> rows = {
    {"CRC-32", 32, "CBF43926"},
    {"CRC-32/BZIP2", 32, "FC891918"},
    {"CRC-32C", 32, "E3069283"},
    {"CRC-32D", 32, "87315576"},
    {"CRC-32/MPEG-2", 32, "0376E6E7"},
    {"CRC-32/POSIX", 32, "765E7680"},
    {"CRC-32Q", 32, "3010BF7F"},
    {"CRC-32/JAMCRC", 32, "340BC6D9"},
    {"CRC-32/XFER", 32, "BD0BE338"},
    {"CRC-16/SAS", 16, "00008921"},
    {"CRC-16/CCITT-FALSE", 16, "000029B1"},
    {"CRC-16/ARC", 16, "0000BB3D"},
    {"CRC-16/AUG-CCITT", 16, "0000E5CC"},
    {"CRC-16/BUYPASS", 16, "0000FEE8"},
    {"CRC-16/CDMA2000", 16, "00004C06"},
    {"CRC-16/DDS-110", 16, "00009ECF"},
    {"CRC-16/DECT-R", 16, "0000007E"},
    {"CRC-16/DECT-X", 16, "0000007F"},
    {"CRC-16/DNP", 16, "0000EA82"},
    {"CRC-16/EN-13757", 16, "0000C2B7"},
    {"CRC-16/GENIBUS", 16, "0000D64E"},
    {"CRC-16/MAXIM", 16, "000044C2"},
    {"CRC-16/MCRF4XX", 16, "00006F91"},
    {"CRC-16/RIELLO", 16, "000063D0"},
    {"CRC-16/T10-DIF", 16, "0000D0DB"},
    {"CRC-16/TELEDISK", 16, "00000FB3"},
    {"CRC-16/TMS37157", 16, "000026B1"},
    {"CRC-16/USB", 16, "0000B4C8"},
    {"CRC-A", 16, "0000BF05"},
    {"CRC-16/KERMIT", 16, "00002189"},
    {"CRC-16/MODBUS", 16, "00004B37"},
    {"CRC-16/X-25", 16, "0000906E"},
    {"CRC-16/XMODEM", 16, "000031C3"},
    {"CRC64_ECMA_182", 64, "6C40DF5F0B497347"},
    {"CRC64_GO_ISO", 64, "B90956C775A41001"},
    {"CRC64_WE", 64, "62EC59E3F1A4F00A"},
    {"CRC64_XZ", 64, "995DC9BBDF1939FA"},
    {"CRC-8", 8, "000000F4"},
    {"CRC-8/CDMA2000", 8, "000000DA"},
    {"CRC-8/DARC", 8, "00000015"},
    {"CRC-8/DVB-S2", 8, "000000BC"},
    {"CRC-8/EBU", 8, "00000097"},
    {"CRC-8/I-CODE", 8, "0000007E"},
    {"CRC-8/ITU", 8, "000000A1"},
    {"CRC-8/MAXIM", 8, "000000A1"},
    {"CRC-8/ROHC", 8, "000000D0"},
    {"CRC-8/WCDMA", 8, "00000025"},
  };
  return rows;
}

// The bytes of a text, as the engine takes them.
inline std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quillet::crc::testing
