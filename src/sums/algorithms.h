#pragma once

// The digests a checksum list can name, with the length of their
// hexadecimal text and the tags other tools write for them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sums {

// The digest named by a tag of a BSD-style line: quillet's own names (MD5,
// SHA1, SHA256, SHA512-256, SHA3-256, …) and the SHA-2 spellings with a
// hyphen (SHA-256); nothing for any other tag.
std::optional<std::string_view> DigestOfTag(std::string_view tag);

// How many hexadecimal digits the named digest has; 0 for an unknown name.
std::size_t HexDigitsOf(std::string_view name);

// Every digest whose text has `hexDigits` digits, in quillet's order.
std::vector<std::string_view> DigestsWithHexDigits(std::size_t hexDigits);

// Whether GNU lines ("<hex>  <path>") may carry the digest: MD5, SHA1 and
// the SHA-2 names, which the GNU tools write so.
bool GnuLinesCarry(std::string_view name);

// `hex` with its upper-case digits A-F made lower case (the form lists are
// written and compared in); every other character as it is.
std::string LowerHex(std::string_view hex);

}  // namespace quillet::sums
