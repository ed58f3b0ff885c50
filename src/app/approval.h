#pragma once

// A manifest's authenticity: at signing, the whole manifest authenticated
// with the run's key and approved with a minisign secret key; at
// validation, both checked from the manifest's bytes before anything in it
// is believed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "minisign/keys.h"
#include "platform/fs.h"
#include "runenv/environment.h"
#include "seal/manifest_seal.h"
#include "sigio/records.h"

namespace quillet::app {

// The name of the signature file beside `file`.
std::string SignatureFileOf(const std::string& file);

// The secret key a signing run approves with, opened; its secret bytes are
// wiped when it goes.
class SigningKey {
 public:
  // Reads the key file `keyFile` and opens it, with the password that
  // `passwordFile` holds (one final "\n" or "\r\n" removed) when the key is
  // protected. The error is a complete message.
  static Result<std::unique_ptr<SigningKey>> Load(const std::string& keyFile,
                                                  const std::string& passwordFile);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // The key id as minisign shows it.
  std::string KeyId() const;
  // Replaces `<file>.minisig` with the signature of the file whose
  // BLAKE2b-512 digest is `digest`, written whole or not at all.
  MaybeError SignFile(const std::string& file, std::string_view digest) const;

 private:
  explicit SigningKey(minisign::SecretKey key) : key_(std::move(key)) {}
  minisign::SecretKey key_;
};

// Whether the manifest's bytes are digested on their way (only a signature
// file needs their digest).
enum class ManifestDigest { Kept, Skipped };

// The manifest's bytes on their way to the file: with the authentication
// member added when there is a key, their BLAKE2b-512 digest kept for the
// signature file when asked for.
class ManifestOutput {
 public:
  // `hmacKey` (empty: none) must outlive the object.
  ManifestOutput(std::string_view hmacKey, seal::ByteSink file, ManifestDigest digest);
  ~ManifestOutput();
  ManifestOutput(const ManifestOutput&) = delete;
  ManifestOutput& operator=(const ManifestOutput&) = delete;
  MaybeError Put(std::string_view piece);
  // Ends the manifest (the authentication member and the manifest's end).
  MaybeError Finish();
  // The digest of every byte written; after Finish, and only when kept.
  std::string Digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// BLAKE2b-512 of `bytes`.
std::string DigestOf(std::string_view bytes);

// What a validation checks the manifest's authenticity with.
struct AuthRequest {
  std::string_view hmacKey;   // the key; empty when none was given
  std::string publicKeyFile;  // empty when none was given
  bool acceptUnauthenticated = false;
};

// How the manifest was authenticated.
struct AuthOutcome {
  bool byKey = false;                // the authentication member matched the key
  bool sealPresent = false;          // the manifest carries an authentication member
  std::optional<std::string> keyId;  // approved by this public key
  // "key", "publicKey", "both" or "none".
  std::string How() const;
};

// Reads the public key file and `<file>.minisig` and checks the signature
// over `bytes` (the file's whole contents). The error is a complete message
// that says what failed: a missing signature, another key's, a changed file.
// Says the key id in a verbose line.
Result<std::string> CheckApproval(const std::string& file, std::string_view what,
                                  std::string_view bytes, const std::string& publicKeyFile,
                                  const runenv::Environment& env);

// Reads the manifest `name` once, checks `request` against its bytes (its
// signature file first, then its authentication with the key) and only then
// hands on what was decoded from them. Every error is a complete message for
// a fatal stop: a failed check wins over a manifest that cannot be decoded.
Result<sigio::SignInfo> ReadCheckedManifest(const std::string& name, const AuthRequest& request,
                                            const runenv::Environment& env, AuthOutcome& outcome);

// The note for an approved manifest whose signatures do not resist forged
// files (a CRC, or an unkeyed MD5 or SHA-1), if it is one.
void NoteWeakApproval(const sigio::Algorithm& algorithm, bool keyed,
                      const runenv::Environment& env);

}  // namespace quillet::app
