#pragma once

// Pieces the platform implementations share; not for use outside platform/.

#include <ctime>

#include "platform/fs.h"

namespace quillet::platform::detail {

// The fields of a broken-down C time as a CivilTime.
CivilTime FromTm(const std::tm& tm);

}  // namespace quillet::platform::detail
