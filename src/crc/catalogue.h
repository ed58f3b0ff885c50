#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crc/crc_algorithm.h"

namespace quillet::crc {

// A CRC parameter set from its published fields.
CRCAlgorithm CrcModel(std::string name, std::uint64_t size, std::uint64_t poly,
                             std::uint64_t initial, bool reflectIn, bool reflectOut,
                             std::uint64_t xorOut);

// The 47 CRC parameter sets, in their stored order.
const std::vector<CRCAlgorithm>& crcValues();

// A copy of the row named exactly `theAlgorithm` (case-sensitive, no
// trimming), or nothing.
std::optional<CRCAlgorithm> findAlgorithm(std::string_view theAlgorithm);

}  // namespace quillet::crc
