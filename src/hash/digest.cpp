/*
 * Maps digest names to libgcrypt algorithms, wraps a libgcrypt handle as a HashObject, and turns
 * finished digests into hex signature texts. CalcHash streams a file through family::StreamFile
 * into a digest made for the call or taken from a pool, while CalcHashBytes digests bytes already
 * in memory. The pool keeps returned objects under a mutex and resets each one before handing it
 * out again, so every taken object starts empty. Failures come back inside the FileSignature's
 * error, never as exceptions.
 */
#include "hash/digest.h"

#include <gcrypt.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "crypto/gcrypt_ready.h"
#include "family/file_stream.h"

namespace quillet::hash {
namespace {

// Pairs an exact, case-sensitive digest name with its libgcrypt algorithm id; lookup scans the
// table in order.
struct NamedDigest {
  std::string_view name;
  int algo;
};

constexpr NamedDigest kDigests[] = {
    {"MD5", GCRY_MD_MD5},
    {"SHA1", GCRY_MD_SHA1},
    {"SHA224", GCRY_MD_SHA224},
    {"SHA256", GCRY_MD_SHA256},
    {"SHA384", GCRY_MD_SHA384},
    {"SHA512", GCRY_MD_SHA512},
    {"SHA512-224", GCRY_MD_SHA512_224},
    {"SHA512-256", GCRY_MD_SHA512_256},
    {"SHA3-224", GCRY_MD_SHA3_224},
    {"SHA3-256", GCRY_MD_SHA3_256},
    {"SHA3-384", GCRY_MD_SHA3_384},
    {"SHA3-512", GCRY_MD_SHA3_512},
};

// A libgcrypt digest or HMAC handle.
class GcryptHash final : public HashObject {
 public:
  GcryptHash(gcry_md_hd_t handle, int algo) : handle_(handle), algo_(algo) {}
  // The object owns its handle and closes it here; copying is deleted so that no handle is closed
  // twice.
  ~GcryptHash() override { gcry_md_close(handle_); }
  GcryptHash(const GcryptHash&) = delete;
  GcryptHash& operator=(const GcryptHash&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override {
    gcry_md_write(handle_, bytes.data(), bytes.size());
  }

  void Reset() override { gcry_md_reset(handle_); }

  std::string Sum() override {
    // gcry_md_read finishes the digest and points into the handle's own buffer, so the bytes are
    // copied out at the algorithm's digest length; Reset must come before new input.
    const unsigned char* digest = gcry_md_read(handle_, algo_);
    const unsigned int length = gcry_md_get_algo_dlen(algo_);
    return std::string(reinterpret_cast<const char*>(digest), length);
  }

 private:
  gcry_md_hd_t handle_;
  int algo_;
};

// Each byte gives two digits, high nibble first: byte 0x3F gives digits[3] then digits[15], "3f",
// or "3F" when upper.
std::string ToHex(std::string_view digest, bool upper) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  std::string text;
  text.reserve(digest.size() * 2);
  for (char c : digest) {
    const auto b = static_cast<unsigned char>(c);
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

// A signature holding only the error; its text and byte count keep their defaults.
family::FileSignature ErrorResult(Error error) {
  family::FileSignature sig;
  sig.error = std::move(error);
  return sig;
}

}  // namespace

std::unique_ptr<HashObject> GetHashAlg(std::string_view hashName, std::string_view hmacSecret) {
  // algo stays 0 when no name matches, and the next check reads that as an unknown name.
  int algo = 0;
  for (const NamedDigest& d : kDigests) {
    if (d.name == hashName) {
      algo = d.algo;
      break;
    }
  }
  if (algo == 0) return nullptr;

  crypto::EnsureGcryptReady();
  const bool keyed = !hmacSecret.empty();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, algo, keyed ? GCRY_MD_FLAG_HMAC : 0) != 0) return nullptr;
  // Wrapped before the key is set, so a failing setkey still closes the handle when nullptr is
  // returned.
  auto hash = std::make_unique<GcryptHash>(handle, algo);
  if (keyed && gcry_md_setkey(handle, hmacSecret.data(), hmacSecret.size()) != 0) return nullptr;
  return hash;
}

std::string UnknownAlgorithmMessage(std::string_view hashName) {
  return "could not find hash algorithm " + std::string(hashName);
}

// The lock covers only taking an idle object; a new one is opened outside it. Reset keeps the HMAC
// key, so a reused object digests as a new one would.
std::unique_ptr<HashObject> HashObjectPool::Take() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      std::unique_ptr<HashObject> hash = std::move(idle_.back());
      idle_.pop_back();
      hash->Reset();
      return hash;
    }
  }
  return GetHashAlg(hashName_, hmacSecret_);
}

void HashObjectPool::Give(std::unique_ptr<HashObject> hash) {
  // A null object (from an unknown name) is dropped, so idle_ never holds null.
  if (!hash) return;
  std::lock_guard lock(mu_);
  idle_.push_back(std::move(hash));
}

namespace {

// Digests the file at `fileName` with `hash` (fresh, or nullptr for an
// unknown name).
family::FileSignature DigestFile(HashObject* hash, std::string_view hashName,
                                 const std::string& fileName, bool zir,
                                 const platform::FileSystem& fs) {
  if (!hash) return ErrorResult(Error::Failure(UnknownAlgorithmMessage(hashName)));

  // Fatal because bytes already written into the digest cannot be taken back, so no signature of
  // this file can be right.
  Result<std::int64_t> read = family::StreamFile(
      fs, fileName, [&](std::span<const std::uint8_t> piece) { hash->Write(piece); },
      family::FailureWithData::Fatal);
  if (!read.ok()) return ErrorResult(read.error());

  family::FileSignature sig;
  sig.text = ToHex(hash->Sum(), zir);
  sig.bytes = read.value();
  return sig;
}

}  // namespace

family::FileSignature CalcHash(std::string_view hashName, std::string_view hmacSecret,
                               const std::string& fileName, sigio::SortOrder sortType,
                               const platform::FileSystem& fs) {
  const bool zir = sortType == sigio::SortOrder::Zir;
  // In the ZIR order files are digested unkeyed; only directories are keyed.
  std::unique_ptr<HashObject> hash = GetHashAlg(hashName, zir ? std::string_view() : hmacSecret);
  return DigestFile(hash.get(), hashName, fileName, zir, fs);
}

family::FileSignature CalcHash(HashObjectPool& pool, const std::string& fileName,
                               sigio::SortOrder sortType, const platform::FileSystem& fs) {
  std::unique_ptr<HashObject> hash = pool.Take();
  // The object is given back even after an error result; Take resets it before its next use, so a
  // half-fed digest never reaches another file.
  family::FileSignature sig =
      DigestFile(hash.get(), pool.Name(), fileName, sortType == sigio::SortOrder::Zir, fs);
  pool.Give(std::move(hash));
  return sig;
}

// Unlike CalcHash, the key applies whenever a secret is given and the text is always upper case;
// bytes is the input length, e.g. 3 for "abc".
family::FileSignature CalcHashBytes(std::string_view hashName, std::string_view hmacSecret,
                                    std::string_view bytes) {
  std::unique_ptr<HashObject> hash = GetHashAlg(hashName, hmacSecret);
  if (!hash) return ErrorResult(Error::Failure(UnknownAlgorithmMessage(hashName)));
  hash->Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  family::FileSignature sig;
  sig.text = ToHex(hash->Sum(), true);
  sig.bytes = static_cast<std::int64_t>(bytes.size());
  return sig;
}

}  // namespace quillet::hash
