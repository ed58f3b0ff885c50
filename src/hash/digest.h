#pragma once

// Message digests and HMAC (libgcrypt), and the hash signature texts.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "family/file_signature.h"
#include "platform/fs.h"
#include "sigio/vocabulary.h"

namespace quillet::hash {

// An incremental digest or HMAC: feed bytes, then finish once.
class HashObject {
 public:
  virtual ~HashObject() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // The digest bytes; the object is finished afterwards.
  virtual std::string Sum() = 0;
  // Back to the state it was created in (same digest, same key), ready for
  // new input.
  virtual void Reset() = 0;
};

// The digest named `hashName` (exact, case-sensitive: MD5, SHA1, SHA224,
// SHA256, SHA384, SHA512, SHA512-224, SHA512-256, SHA3-224, SHA3-256,
// SHA3-384, SHA3-512), keyed as an HMAC when `hmacSecret` is not empty;
// nullptr for any other name.
std::unique_ptr<HashObject> GetHashAlg(std::string_view hashName, std::string_view hmacSecret);

// Digest objects of one name and key, handed out again after use: a tree
// signs thousands of small files, and opening a digest costs more than
// digesting a few hundred bytes. Safe to share between threads. Holds views
// of the name and key, which must outlive it.
class HashObjectPool {
 public:
  HashObjectPool(std::string_view hashName, std::string_view hmacSecret)
      : hashName_(hashName), hmacSecret_(hmacSecret) {}

  // A fresh object (a returned one, reset), or nullptr for an unknown name.
  std::unique_ptr<HashObject> Take();
  // Takes back an object that Take handed out, for later use.
  void Give(std::unique_ptr<HashObject> hash);
  // The digest name the pool was made for.
  std::string_view Name() const { return hashName_; }

 private:
  std::string_view hashName_;
  std::string_view hmacSecret_;
  std::mutex mu_;
  std::vector<std::unique_ptr<HashObject>> idle_;
};

// The error text for a name that selects no digest.
std::string UnknownAlgorithmMessage(std::string_view hashName);

// A file's signature text: keyed and lower case in the default order,
// unkeyed and upper case in the ZIR order. Streams the file
// in 1 MiB reads. An unopenable file or a read that fails before delivering
// data is an error result; a read that fails after delivering data is a
// fatal error.
family::FileSignature CalcHash(std::string_view hashName, std::string_view hmacSecret,
                               const std::string& fileName, sigio::SortOrder sortType,
                               const platform::FileSystem& fs = platform::RealFileSystem());

// The same, the digest object coming from `pool`, which must have been made
// for the name and the key that CalcHash above would use (no key in the ZIR
// order). Gives the same results.
family::FileSignature CalcHash(HashObjectPool& pool, const std::string& fileName,
                               sigio::SortOrder sortType, const platform::FileSystem& fs);

// A byte sequence's signature text: keyed whenever a secret is given, always
// upper case. An error only for an unknown name.
family::FileSignature CalcHashBytes(std::string_view hashName, std::string_view hmacSecret,
                                    std::string_view bytes);

}  // namespace quillet::hash
