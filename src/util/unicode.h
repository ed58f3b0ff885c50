#pragma once

// Text services that do not depend on the platform's locale: the simple
// Unicode upper-case mapping and the Unicode white-space set, from a table
// generated out of the Unicode Character Database at build time.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::unicode {

// The simple upper-case mapping of one code point (itself when it has none).
char32_t ToUpper(char32_t c);

// True for code points with the White_Space property.
bool IsSpace(char32_t c);

// Every character of a UTF-8 text replaced by its simple upper case; bytes
// that are not valid UTF-8 are kept as they are.
std::string ToUpper(std::string_view text);

// The text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);

// Number of code points; each byte that is not part of valid UTF-8 counts as one.
std::size_t CodePointCount(std::string_view text);

// Decodes the UTF-8 sequence at text[pos]. Returns the code point and sets
// `length` to the bytes used; an invalid byte gives U+FFFD with length 1.
char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace quillet::unicode
