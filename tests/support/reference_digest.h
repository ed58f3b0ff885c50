#pragma once

// Expected digests for the hash tests, computed straight from libgcrypt's
// one-shot interface and, for HMAC, from the RFC 2104 construction itself,
// so that no expectation passes through the code under test.

#include <gcrypt.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::testing {

// Lower-case hexadecimal of raw bytes.
inline std::string HexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

// ASCII upper case (signature texts are hexadecimal).
inline std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The raw digest of `data` by one call of gcry_md_hash_buffer.
inline std::string OneShotDigest(int algo, std::string_view data) {
  gcry_check_version(nullptr);
  std::string out(gcry_md_get_algo_dlen(algo), '\0');
  gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
  return out;
}

// Lower-case hexadecimal digest of `data`.
inline std::string OneShotHex(int algo, std::string_view data) {
  return HexLower(OneShotDigest(algo, data));
}

// HMAC by its definition: H((K ^ opad) || H((K ^ ipad) || data)), the key
// first replaced by its digest when longer than `blockSize`, then padded
// with zero bytes.
inline std::string DefinitionHmacHex(int algo, std::size_t blockSize, std::string_view key,
                                     std::string_view data) {
  std::string k(key);
  if (k.size() > blockSize) k = OneShotDigest(algo, k);
  k.resize(blockSize, '\0');
  std::string inner, outer;
  for (char c : k) {
    inner.push_back(static_cast<char>(c ^ 0x36));
    outer.push_back(static_cast<char>(c ^ 0x5c));
  }
  inner.append(data);
  outer.append(OneShotDigest(algo, inner));
  return OneShotHex(algo, outer);
}

}  // namespace quillet::testing
