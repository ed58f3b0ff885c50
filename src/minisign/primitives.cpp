/*
 * Wraps libgcrypt for the minisign code: BLAKE2b hashing (a streaming 512-bit object and a
 * one-shot 256-bit function), Ed25519 signing and verifying, and scrypt derivation. The Blake2b512
 * constructor and each free function call EnsureGcryptReady before using libgcrypt. Keys, messages
 * and signatures cross into libgcrypt as S-expressions held by Sexp, which releases them on every
 * return path. Ed25519Sign and Ed25519Verify pass the public key through Decodable before building
 * any S-expression.
 */
#include "minisign/primitives.h"

#include <gcrypt.h>

#include "base/wipe.h"
#include "crypto/gcrypt_ready.h"

namespace quillet::minisign {
namespace {

// Owns an S-expression.
struct Sexp {
  // Null until a build or find call fills it. The destructor releases only a non-null expression,
  // so early returns need no cleanup.
  gcry_sexp_t s = nullptr;
  ~Sexp() {
    if (s != nullptr) gcry_sexp_release(s);
  }
};

// The bytes of the token `name`'s first datum inside `sexp`, or "".
std::string TokenData(gcry_sexp_t sexp, const char* name) {
  // find_token gives the sublist (name datum), and datum 1 is the value after the name. An absent
  // token or datum yields an empty string, which the size check in Ed25519Sign rejects.
  Sexp token{gcry_sexp_find_token(sexp, name, 0)};
  if (token.s == nullptr) return {};
  std::size_t size = 0;
  const char* data = gcry_sexp_nth_data(token.s, 1, &size);
  return data == nullptr ? std::string() : std::string(data, size);
}

std::string GcryptText(gcry_error_t err) {
  return gcry_strerror(err);
}

}  // namespace

// libgcrypt's Ed25519 code aborts the process on a key whose y coordinate
// is below 2^192 (the top eight bytes zero but for the sign bit of x); no
// key made from a seed has one, but a crafted key file may.
bool Decodable(std::string_view publicKey) {
  if (publicKey.size() != kPublicKeySize) return false;
  // Bytes 24–30 and the low seven bits of byte 31 are the top bits of y in the little-endian
  // encoding. Any non-zero one means y is at least 2^192. A key ending in eight bytes 00 … 00 80
  // (only the x sign bit set) is refused.
  for (std::size_t i = 24; i < 31; ++i) {
    if (publicKey[i] != 0) return true;
  }
  return (static_cast<unsigned char>(publicKey[31]) & 0x7F) != 0;
}

Blake2b512::Blake2b512() {
  crypto::EnsureGcryptReady();
  // The result of gcry_md_open is not checked; Write and Finish test md_ for null instead.
  gcry_md_open(&md_, GCRY_MD_BLAKE2B_512, 0);
}

Blake2b512::~Blake2b512() {
  if (md_ != nullptr) gcry_md_close(md_);
}

void Blake2b512::Write(std::string_view bytes) {
  if (md_ != nullptr) gcry_md_write(md_, bytes.data(), bytes.size());
}

std::string Blake2b512::Finish() {
  // Without an open digest, kBlake2b512Size zero bytes come back rather than an error.
  if (md_ == nullptr) return std::string(kBlake2b512Size, '\0');
  // The pointer belongs to the handle, so the digest is copied out before the destructor closes
  // it.
  const unsigned char* digest = gcry_md_read(md_, GCRY_MD_BLAKE2B_512);
  return std::string(reinterpret_cast<const char*>(digest), kBlake2b512Size);
}

std::string Blake2b256(std::string_view bytes) {
  crypto::EnsureGcryptReady();
  std::string out(32, '\0');
  // One-shot hash into the 32-byte buffer; there is no handle to open or close.
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_256, out.data(), bytes.data(), bytes.size());
  return out;
}

Result<std::string> Ed25519Sign(std::string_view seed, std::string_view publicKey,
                                std::string_view message) {
  crypto::EnsureGcryptReady();
  // Sizes and the point are checked before any S-expression is built, so bad input becomes an
  // Error here.
  if (seed.size() != kSeedSize || publicKey.size() != kPublicKeySize) {
    return Error::Failure("an Ed25519 key has a 32-byte seed and a 32-byte public key");
  }
  if (!Decodable(publicKey)) return Error::Failure("the public key is not an Ed25519 point");
  Sexp key;
  // The public key goes in as q and the seed as d.
  if (gcry_error_t err = gcry_sexp_build(
          &key.s, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
          static_cast<int>(publicKey.size()), publicKey.data(), static_cast<int>(seed.size()),
          seed.data())) {
    return Error::Failure("Ed25519 key: " + GcryptText(err));
  }
  Sexp data;
  if (gcry_error_t err =
          gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                          static_cast<int>(message.size()), message.data())) {
    return Error::Failure("Ed25519 message: " + GcryptText(err));
  }
  Sexp signature;
  if (gcry_error_t err = gcry_pk_sign(&signature.s, data.s, key.s)) {
    return Error::Failure("Ed25519 signing: " + GcryptText(err));
  }
  std::string r = TokenData(signature.s, "r");
  std::string s = TokenData(signature.s, "s");
  // r and s must each be 32 bytes. The result is r followed by s, the order in which Ed25519Verify
  // splits a signature.
  if (r.size() != 32 || s.size() != 32) {
    return Error::Failure("Ed25519 signing gave a signature of an unexpected form");
  }
  return r + s;
}

bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
  crypto::EnsureGcryptReady();
  // Every malformed input or build failure returns false, so a caller cannot tell a bad key from a
  // bad signature.
  if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
  if (!Decodable(publicKey)) return false;
  Sexp key;
  if (gcry_sexp_build(&key.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(publicKey.size()), publicKey.data()) != 0) {
    return false;
  }
  Sexp data;
  if (gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0) {
    return false;
  }
  Sexp sig;
  // The first 32 bytes become r and the next 32 become s.
  if (gcry_sexp_build(&sig.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) != 0) {
    return false;
  }
  return gcry_pk_verify(sig.s, data.s, key.s) == 0;
}

Result<std::string> Scrypt(std::string_view password, std::string_view salt, std::uint64_t n,
                           std::uint64_t p, std::size_t size) {
  crypto::EnsureGcryptReady();
  std::string out(size, '\0');
  // libgcrypt's scrypt takes N as the sub-algorithm and p as the iteration
  // count; its block size r is 8.
  if (gcry_error_t err = gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_SCRYPT,
                                         static_cast<int>(n), salt.data(), salt.size(),
                                         static_cast<unsigned long>(p), out.size(), out.data())) {
    // The buffer is wiped before the error is returned, whatever libgcrypt left in it.
    Wipe(out);
    return Error::Failure("scrypt: " + GcryptText(err));
  }
  return out;
}

}  // namespace quillet::minisign
