#pragma once

// The SAS CRC-16 register run by the fast engine.

#include <cstdint>
#include <span>

namespace quillet::crc {

// The register after feeding `s` into `crc`: the same value as
// CREATE_CRC16(s, crc, false), at the engine's speed (the nibble routine is
// the reflected CRC-16/CCITT register, which the engine runs whole bytes and
// words at a time).
std::uint16_t AdvanceSasRegister(std::span<const std::uint8_t> s, std::uint16_t crc);

class Table;
// The table AdvanceSasRegister runs: the reflected CRC-16/CCITT register
// with no start value and no final XOR (the seed and the swaps are the
// caller's).
const Table& SasRegisterTable();

}  // namespace quillet::crc
