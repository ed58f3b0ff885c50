/*
 * Builds a random UUID from 16 strong-random bytes, sets its version and variant bits, and writes
 * it in lower-case hex.
 */
#include <gcrypt.h>

#include <array>
#include <cstdint>

#include "crypto/gcrypt_ready.h"
#include "crypto/sigref.h"

namespace quillet::crypto {

std::string NewSigRef() {
  EnsureGcryptReady();
  std::array<std::uint8_t, 16> b;
  gcry_randomize(b.data(), b.size(), GCRY_STRONG_RANDOM);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping. That is 32
    // digits plus 4 hyphens, the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[b[i] >> 4]);
    text.push_back(kHex[b[i] & 0x0F]);
  }
  return text;
}

}  // namespace quillet::crypto
