#pragma once

// The primitives key and signature files rest on, all on libgcrypt:
// Ed25519 (pure, no context), BLAKE2b and scrypt.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

struct gcry_md_handle;

namespace quillet::minisign {

inline constexpr std::size_t kSeedSize = 32;
inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kBlake2b512Size = 64;

// An incremental unkeyed BLAKE2b-512: feed bytes, then finish once.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;
  void Write(std::string_view bytes);
  // The 64 digest bytes.
  std::string Finish();

 private:
  gcry_md_handle* md_ = nullptr;
};

// BLAKE2b-256 of `bytes`, unkeyed: 32 bytes.
std::string Blake2b256(std::string_view bytes);

// Whether `publicKey` (32 bytes) is a point libgcrypt can take as an
// Ed25519 public key.
bool Decodable(std::string_view publicKey);

// The Ed25519 signature (64 bytes) of `message` by the key whose 32-byte
// seed is `seed` and whose public key is `publicKey`.
Result<std::string> Ed25519Sign(std::string_view seed, std::string_view publicKey,
                                std::string_view message);

// Whether `signature` (64 bytes) is `publicKey`'s Ed25519 signature of
// `message`; false for a key that is no usable point.
bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature);

// scrypt(password, salt, N, r = 8, p), `size` bytes. An error when libgcrypt
// refuses (it cannot get the memory, for one).
Result<std::string> Scrypt(std::string_view password, std::string_view salt, std::uint64_t n,
                           std::uint64_t p, std::size_t size);

}  // namespace quillet::minisign
