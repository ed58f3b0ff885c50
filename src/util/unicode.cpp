/*
 * Locale-independent UTF-8 handling built on two generated tables: kUpperPairs, binary-searched
 * for upper-case mappings, and kSpaceRanges, scanned in order for white space. DecodeAt is the one
 * decoder every text function steps with. It gives each malformed byte U+FFFD with length 1, so
 * every loop advances. ToUpper re-encodes through AppendUtf8, while TrimSpace and CodePointCount
 * only measure and slice.
 */
#include "util/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quillet::unicode {
namespace {

struct UpperPair {
  char32_t from;
  char32_t to;
};
struct SpaceRange {
  char32_t lo;
  char32_t hi;
};

#include "unicode_table.inc"

// Encodes by range into 1 to 4 bytes; U+00E9 becomes 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0xE9
// & 0x3F). It checks no range itself.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t ToUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // lower_bound needs kUpperPairs sorted by `from`; a code point not found there maps to itself.
  auto it = std::lower_bound(std::begin(kUpperPairs), std::end(kUpperPairs), c,
                             [](const UpperPair& p, char32_t v) { return p.from < v; });
  if (it != std::end(kUpperPairs) && it->from == c) return it->to;
  return c;
}

bool IsSpace(char32_t c) {
  // The early false needs kSpaceRanges sorted ascending and disjoint: once c lies below a range,
  // no later range can hold it.
  for (const SpaceRange& r : kSpaceRanges) {
    if (c < r.lo) return false;
    if (c <= r.hi) return true;
  }
  return false;
}

char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t b0 = byte(pos);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // The last continuation byte sits at pos + need and must lie inside the text; a sequence cut off
  // at the end gives U+FFFD with length 1.
  if (pos + need >= text.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    const std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below min 0x800), values past U+10FFFF from an
  // F4 lead, and surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  length = need + 1;
  return c;
}

std::string ToUpper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    char32_t c = DecodeAt(text, i, len);
    // An error shows as length 1 on a byte of 0x80 or more; a real U+FFFD in the text decodes with
    // length 3 and is re-encoded.
    if (c == 0xFFFD && len == 1 && static_cast<std::uint8_t>(text[i]) >= 0x80) {
      out.push_back(text[i]);  // not valid UTF-8: keep the byte
    } else {
      AppendUtf8(out, ToUpper(c));
    }
    i += len;
  }
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len;
    char32_t c = DecodeAt(text, start, len);
    if (!IsSpace(c)) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t begin = end - 1;
    // Steps back over at most three continuation bytes; if decoding from there does not end
    // exactly at `end`, as with a stray continuation byte, the tail counts as non-space and
    // trimming stops.
    while (begin > start && (static_cast<std::uint8_t>(text[begin]) & 0xC0) == 0x80 &&
           end - begin < 4) {
      --begin;
    }
    std::size_t len;
    char32_t c = DecodeAt(text, begin, len);
    if (begin + len != end || !IsSpace(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    DecodeAt(text, i, len);
    i += len;
    ++count;
  }
  return count;
}

}  // namespace quillet::unicode
