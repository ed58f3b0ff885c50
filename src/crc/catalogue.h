#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sigio/records.h"

namespace quillet::crc {

// A CRC parameter set from its published fields. Its table stays empty and
// its mask 0: the engine derives both itself.
sigio::CRCAlgorithm CrcModel(std::string name, std::uint64_t size, std::uint64_t poly,
                             std::uint64_t initial, bool reflectIn, bool reflectOut,
                             std::uint64_t xorOut);

// The 47 CRC parameter sets, in their stored order.
const std::vector<sigio::CRCAlgorithm>& crcValues();

// A copy of the row named exactly `theAlgorithm` (case-sensitive, no
// trimming), or nothing.
std::optional<sigio::CRCAlgorithm> findAlgorithm(std::string_view theAlgorithm);

}  // namespace quillet::crc
