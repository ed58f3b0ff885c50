/*
 * Reads, writes and checks minisign's detached signature text with Ed25519. ParseSignature splits
 * the four lines and decodes the two base64 lines, and SignDigest writes the same layout, so its
 * output parses back. Verify takes a parsed file. Each file carries two signatures: one over the
 * file's digest or contents, and a global one over those signature bytes followed by the trusted
 * comment, which binds the comment to the file.
 */
#include "minisign/signature.h"

#include <vector>

#include "minisign/base64.h"
#include "minisign/primitives.h"
#include "minisign/text_lines.h"

namespace quillet::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

Result<SignatureFile> ParseSignature(std::string_view text) {
  const std::vector<std::string_view> lines = LinesOf(text);
  // Any other line count, including a fifth non-empty line, is refused before anything is decoded.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return Error::Failure(
        "not a minisign signature file (expected four lines: \"untrusted comment:\", the "
        "signature, \"trusted comment:\", the global signature)");
  }
  SignatureFile out;
  out.untrustedComment = std::string(lines[0].substr(kUntrusted.size()));
  out.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  const std::optional<std::string> sig = Base64Decode(lines[1]);
  // The decoded line is the two-byte algorithm, the eight-byte key id and the 64-byte signature: 2
  // + 8 + 64 = 74 bytes, so any other length is refused.
  if (!sig || sig->size() != 2 + 8 + kSignatureSize) {
    return Error::Failure("the signature line is not a minisign signature (74 bytes in base64)");
  }
  if (sig->compare(0, 2, "ED") == 0) {
    out.algorithm = Algorithm::Hashed;
  } else if (sig->compare(0, 2, "Ed") == 0) {
    out.algorithm = Algorithm::Legacy;
  } else {
    return Error::Failure("the signature's algorithm is neither \"ED\" nor \"Ed\"");
  }
  out.keyId = sig->substr(2, 8);
  out.signature = sig->substr(10);
  const std::optional<std::string> global = Base64Decode(lines[3]);
  if (!global || global->size() != kSignatureSize) {
    return Error::Failure("the global signature line is not 64 bytes in base64");
  }
  out.globalSignature = *global;
  return out;
}

Result<std::string> SignDigest(const SecretKey& key, std::string_view digest,
                               std::string_view trustedComment) {
  // The comment is written as a single line, so a line end inside it would make the output fail
  // ParseSignature's four-line check.
  if (trustedComment.find_first_of("\r\n") != std::string_view::npos) {
    return Error::Failure("a trusted comment cannot hold a line end");
  }
  Result<std::string> signature = Ed25519Sign(key.seed, key.publicKey, digest);
  if (!signature.ok()) return signature.error();
  // The global signature covers the file signature followed by the comment bytes, with no
  // separator, the same concatenation Verify checks.
  const std::string signedComment = signature.value() + std::string(trustedComment);
  Result<std::string> global = Ed25519Sign(key.seed, key.publicKey, signedComment);
  if (!global.ok()) return global.error();
  // A signature that does not verify is never written.
  if (!Ed25519Verify(key.publicKey, digest, signature.value()) ||
      !Ed25519Verify(key.publicKey, signedComment, global.value())) {
    return Error::Failure("the new signature does not verify with the key's public half");
  }
  return std::string(kUntrusted) + "signature from quillet secret key\n" +
         Base64Encode("ED" + key.keyId + signature.value()) + "\n" + std::string(kTrusted) +
         std::string(trustedComment) + "\n" + Base64Encode(global.value()) + "\n";
}

// For example, 42 and "a\nb" give "timestamp:42\tfile:a?b\thashed".
std::string TrustedComment(long long unixSeconds, std::string_view fileName) {
  std::string name(fileName);
  for (char& c : name) {
    if (c == '\n' || c == '\r') c = '?';
  }
  return "timestamp:" + std::to_string(unixSeconds) + "\tfile:" + name + "\thashed";
}

Verdict Verify(const PublicKey& key, const SignatureFile& signature, std::string_view digest,
               const std::string* contents) {
  // The checks run in a fixed order: key id, then the file signature, then the global signature,
  // so a file signed by another key is OtherKey even when the other checks would also fail.
  if (signature.keyId != key.keyId) return Verdict::OtherKey;
  bool good = false;
  if (signature.algorithm == Algorithm::Hashed) {
    good = Ed25519Verify(key.key, digest, signature.signature);
  } else if (contents != nullptr) {
    good = Ed25519Verify(key.key, *contents, signature.signature);
  }
  if (!good) return Verdict::FileChanged;
  if (!Ed25519Verify(key.key, signature.signature + signature.trustedComment,
                     signature.globalSignature)) {
    return Verdict::CommentChanged;
  }
  return Verdict::Good;
}

}  // namespace quillet::minisign
