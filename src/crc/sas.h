#pragma once

// The seeded SAS CRC-16: a four-bits-at-a-time reflected CRC-16/CCITT that
// starts from the byte-swapped seed and byte-swaps its result.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillet::crc {

// Runs the nibble-wise register over `s` from `crcval`; swaps the result's
// two bytes when `reverseEndian` is set.
std::uint16_t CREATE_CRC16(std::span<const std::uint8_t> s, std::uint16_t crcval,
                           bool reverseEndian);

// Writes `theInt` into x[0], x[1], high byte first.
void CONVERT_UINT16_TO_BYTE_ARRAY(std::uint16_t theInt, std::uint8_t* x);

// The seed's value: one or more hexadecimal digits and nothing else, at most
// FFFF; nothing when the text does not parse.
std::optional<std::uint16_t> ParseSasSeed(std::string_view seed);

}  // namespace quillet::crc
