#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "sigio/records.h"

namespace quillet::crc {

// The 47 CRC parameter sets, in their stored order.
const std::vector<sigio::CRCAlgorithm>& crcValues();

// A copy of the row named exactly `theAlgorithm` (case-sensitive, no
// trimming), or nothing.
std::optional<sigio::CRCAlgorithm> findAlgorithm(std::string_view theAlgorithm);

}  // namespace quillet::crc
