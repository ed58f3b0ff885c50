#pragma once

// minisign's key files: a public key, and a secret key that may be
// protected by a password.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::minisign {

// A public key: its 8-byte key id and its 32-byte Ed25519 key.
struct PublicKey {
  std::string keyId;
  std::string key;
};

// The key id as minisign shows it: 16 upper-case hexadecimal digits, the
// bytes read as a little-endian number.
std::string KeyIdText(std::string_view keyId);

// Reads a public key file: "untrusted comment: ..." then the key's base64
// line ("Ed", key id, key); a final line feed, "\r\n" line ends and a
// file of the base64 line alone are accepted. An error says what is wrong.
Result<PublicKey> ParsePublicKey(std::string_view text);

// The public key file for `key`, as minisign writes it.
std::string FormatPublicKey(const PublicKey& key);

// A secret key file as read, before its box is opened.
struct SealedSecretKey {
  bool encrypted = false;  // "Sc": the box is XORed with scrypt of a password
  std::string salt;        // 32 bytes
  std::uint64_t opslimit = 0;
  std::uint64_t memlimit = 0;
  std::string box;  // 104 bytes: key id, seed and public key, checksum
};

// The scrypt parameters minisign derives from a key's limits (r is 8).
struct ScryptParameters {
  std::uint64_t n = 0;
  std::uint64_t p = 0;
};
ScryptParameters ScryptParametersOf(std::uint64_t opslimit, std::uint64_t memlimit);

// Reads a secret key file ("untrusted comment: ..." then the base64 line).
Result<SealedSecretKey> ParseSecretKey(std::string_view text);

// An opened secret key. Holds secrets: wipe it (Wipe below) when done.
struct SecretKey {
  std::string keyId;      // 8 bytes
  std::string seed;       // 32 bytes
  std::string publicKey;  // 32 bytes
};

// Opens `sealed` with `password` (ignored for an unencrypted key): an
// error for a wrong password, parameters too costly to derive, or a key
// whose public half does not belong to its seed.
Result<SecretKey> OpenSecretKey(const SealedSecretKey& sealed, std::string_view password);

// Overwrites the key's secret bytes.
void Wipe(SecretKey& key);

}  // namespace quillet::minisign
