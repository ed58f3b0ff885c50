#pragma once

// Base64 in the standard alphabet with padding, as key and signature files
// carry it.

#include <optional>
#include <string>
#include <string_view>

namespace quillet::minisign {

// `bytes` as base64 text, padded to a multiple of four characters.
std::string Base64Encode(std::string_view bytes);

// The bytes of `text`, which must be padded base64 and nothing else (no
// white space); nullopt for anything else, including non-zero bits in the
// last character's unused part.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace quillet::minisign
