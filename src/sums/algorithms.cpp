/*
 * Keeps a fixed table of the twelve digests quillet can check, each with its hex length, an
 * optional second tag and whether GNU lines may carry it. Every lookup below scans that table in
 * order, so the table's order is the order DigestsWithHexDigits returns.
 */
#include "sums/algorithms.h"

#include <array>

namespace quillet::sums {
namespace {

struct Digest {
  std::string_view name;
  std::size_t hexDigits;
  std::string_view alias;  // another tag that names it, or empty
  bool gnu;                // written as GNU lines by the GNU tools' family
};

// Several lengths fit more than one entry: 56 and 64 digits fit three each (for example SHA256,
// SHA512-256 and SHA3-256), and 96 and 128 fit two. That overlap is what makes an untagged line
// ambiguous.
constexpr std::array<Digest, 12> kDigests = {{
    {"MD5", 32, "", true},
    {"SHA1", 40, "SHA-1", true},
    {"SHA224", 56, "SHA-224", true},
    {"SHA256", 64, "SHA-256", true},
    {"SHA384", 96, "SHA-384", true},
    {"SHA512", 128, "SHA-512", true},
    {"SHA512-224", 56, "", true},
    {"SHA512-256", 64, "", true},
    {"SHA3-224", 56, "", false},
    {"SHA3-256", 64, "", false},
    {"SHA3-384", 96, "", false},
    {"SHA3-512", 128, "", false},
}};

const Digest* Find(std::string_view name) {
  for (const Digest& d : kDigests) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string_view> DigestOfTag(std::string_view tag) {
  for (const Digest& d : kDigests) {
    // Entries with no alias match only by name. A match returns the table's own name, so "SHA-256"
    // gives "SHA256".
    if (d.name == tag || (!d.alias.empty() && d.alias == tag)) return d.name;
  }
  return std::nullopt;
}

std::size_t HexDigitsOf(std::string_view name) {
  const Digest* d = Find(name);
  // No digest has 0 digits, so a caller comparing this result with a real hex length rejects an
  // unknown name.
  return d ? d->hexDigits : 0;
}

std::vector<std::string_view> DigestsWithHexDigits(std::size_t hexDigits) {
  std::vector<std::string_view> out;
  for (const Digest& d : kDigests) {
    if (d.hexDigits == hexDigits) out.push_back(d.name);
  }
  return out;
}

bool GnuLinesCarry(std::string_view name) {
  const Digest* d = Find(name);
  return d != nullptr && d->gnu;
}

std::string LowerHex(std::string_view hex) {
  std::string out(hex);
  for (char& c : out) {
    // Only A-F change. Other letters and bytes pass through, so the result is lower-case hex only
    // when the input was hex.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quillet::sums
