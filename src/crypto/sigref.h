#pragma once

// The reference every signature of one signing run carries.

#include <string>

namespace quillet::crypto {

// A new random version-4 UUID in canonical lower-case text form.
std::string NewSigRef();

}  // namespace quillet::crypto
