#pragma once

// The CRC family: one catalogue row (or an unknown name), the SAS seed and
// the order, with the CRC family's rules.

#include <memory>
#include <string>

#include "family/family.h"
#include "platform/fs.h"
#include "sigio/vocabulary.h"

namespace quillet::crc {

// The family for the CRC named `name` (exact catalogue name), with `sasSeed`
// for "CRC-16/SAS", signing in `order` and reading through `fs`, a large
// file on up to `jobs` threads. An unknown name gives a family that cannot
// sign ("could not find crc algorithm") and whose single-file recomputation
// says "Could not find algorithm: ".
std::unique_ptr<family::Family> MakeFamily(const std::string& name, const std::string& sasSeed,
                                           sigio::SortOrder order, const platform::FileSystem& fs,
                                           unsigned jobs = 1);

}  // namespace quillet::crc
