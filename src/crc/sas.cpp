#include "crc/sas.h"

namespace quillet::crc {
namespace {

// One nibble step of the reflected CRC-16/CCITT register (0x1081 is octal
// 010201; q * 0x1081 stays below 2^16 for every q up to 15).
std::uint16_t Nibble(std::uint16_t crc, unsigned nibble) {
  const unsigned q = (crc ^ nibble) & 0x0F;
  return static_cast<std::uint16_t>((crc >> 4) ^ (q * 0x1081));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint16_t CREATE_CRC16(std::span<const std::uint8_t> s, std::uint16_t crcval,
                           bool reverseEndian) {
  std::uint16_t crc = crcval;
  for (std::uint8_t c : s) {
    crc = Nibble(crc, c);       // low half first
    crc = Nibble(crc, c >> 4);  // then the high half
  }
  if (reverseEndian) crc = static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
  return crc;
}

void CONVERT_UINT16_TO_BYTE_ARRAY(std::uint16_t theInt, std::uint8_t* x) {
  x[0] = static_cast<std::uint8_t>(theInt >> 8);
  x[1] = static_cast<std::uint8_t>(theInt & 0xFF);
}

std::optional<std::uint16_t> ParseSasSeed(std::string_view seed) {
  if (seed.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : seed) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    if (value > 0xFFFF) return std::nullopt;  // leading zeros never get here
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace quillet::crc
