#pragma once

// minisign's detached signature file (<file>.minisig): making one with a
// secret key and checking one with a public key.

#include <string>
#include <string_view>

#include "base/error.h"
#include "minisign/keys.h"

namespace quillet::minisign {

// The signature over a file's contents: "ED" signs their BLAKE2b-512
// digest (what minisign writes), "Ed" the contents themselves (its legacy
// form).
enum class Algorithm { Hashed, Legacy };

// A signature file as read.
struct SignatureFile {
  std::string untrustedComment;  // after "untrusted comment: "
  Algorithm algorithm = Algorithm::Hashed;
  std::string keyId;            // 8 bytes
  std::string signature;        // 64 bytes
  std::string trustedComment;   // after "trusted comment: ", up to the line end
  std::string globalSignature;  // 64 bytes, over signature | trusted comment
};

// Reads a signature file's four lines ("\r\n" line ends accepted). An
// error says what is wrong.
Result<SignatureFile> ParseSignature(std::string_view text);

// A signature file for the file whose BLAKE2b-512 digest is `digest`, made
// with `key`, in the hashed form; `trustedComment` must not hold a line end.
Result<std::string> SignDigest(const SecretKey& key, std::string_view digest,
                               std::string_view trustedComment);

// minisign's trusted comment: "timestamp:<seconds>\tfile:<name>\thashed",
// with any line end in the name shown as "?".
std::string TrustedComment(long long unixSeconds, std::string_view fileName);

// What a check of a signature file against a file found.
enum class Verdict {
  Good,
  OtherKey,        // made with another key (the key ids differ)
  FileChanged,     // the signature does not match the file's contents
  CommentChanged,  // the trusted comment or the global signature was altered
};

// Checks `signature` against `key` and the file, given both as its
// BLAKE2b-512 `digest` and, for a legacy signature, as `contents` (a
// legacy signature with no contents given is FileChanged).
Verdict Verify(const PublicKey& key, const SignatureFile& signature, std::string_view digest,
               const std::string* contents = nullptr);

}  // namespace quillet::minisign
