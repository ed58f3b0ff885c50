#pragma once

// Message digests and HMAC (libgcrypt), and the hash signature texts.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "treesign/tree_signer.h"

namespace quillet::hash {

// An incremental digest or HMAC: feed bytes, then finish once.
class HashObject {
 public:
  virtual ~HashObject() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // The digest bytes; the object is finished afterwards.
  virtual std::string Sum() = 0;
};

// The digest named `hashName` (exact, case-sensitive: MD5, SHA1, SHA224,
// SHA256, SHA384, SHA512, SHA512-224, SHA512-256, SHA3-224, SHA3-256,
// SHA3-384, SHA3-512), keyed as an HMAC when `hmacSecret` is not empty;
// nullptr for any other name.
std::unique_ptr<HashObject> GetHashAlg(std::string_view hashName, std::string_view hmacSecret);

// The error text for a name that selects no digest.
std::string UnknownAlgorithmMessage(std::string_view hashName);

// A file's signature text: keyed and lower case in the default order,
// unkeyed and upper case when `sortType` is exactly "ZIR". Streams the file
// in 1 MiB reads. An unopenable file or a read that fails before delivering
// data is an error result; a read that fails after delivering data is a
// fatal error.
treesign::FileSignature CalcHash(std::string_view hashName, std::string_view hmacSecret,
                                 const std::string& fileName, std::string_view sortType,
                                 const platform::FileSystem& fs = platform::RealFileSystem());

// A byte sequence's signature text: keyed whenever a secret is given, always
// upper case. An error only for an unknown name.
treesign::FileSignature CalcHashBytes(std::string_view hashName, std::string_view hmacSecret,
                                      std::string_view bytes);

}  // namespace quillet::hash
