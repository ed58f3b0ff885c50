#pragma once

// What signing one file gives.

#include <cstdint>
#include <string>

#include "base/error.h"

namespace quillet::family {

// The signature text and the bytes read, or an error (with an empty text
// and 0 bytes).
struct FileSignature {
  std::string text;
  std::int64_t bytes = 0;
  MaybeError error;
};

}  // namespace quillet::family
