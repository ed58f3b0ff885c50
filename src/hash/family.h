#pragma once

// The hash family: one digest name (or an unknown one), the HMAC key and the
// order, with the hash family's rules.

#include <memory>
#include <string>

#include "family/family.h"
#include "platform/fs.h"
#include "sigio/vocabulary.h"

namespace quillet::hash {

// The family for the digest named `name` (exact: MD5, SHA1, … SHA3-512),
// keyed as an HMAC with `hmacSecret` when it is not empty, signing in
// `order` and reading through `fs`. An unknown name gives a family that
// cannot sign ("could not find hash algorithm <name>").
std::unique_ptr<family::Family> MakeFamily(const std::string& name, const std::string& hmacSecret,
                                           sigio::SortOrder order, const platform::FileSystem& fs);

}  // namespace quillet::hash
