/*
 * Implements the approval steps around a manifest: opening a minisign secret key to sign a file's
 * digest, passing a written manifest's bytes through an optional sealer and a BLAKE2b-512 digest,
 * and checking a manifest as it is read. ReadCheckedManifest loads the public key and signature
 * file first, then reads the manifest once through CheckedInput. CheckedInput hands every byte to
 * the seal checker, to the digest and, for a legacy signature, to a whole copy, while the decoder
 * consumes them. Once the decoder stops, the rest of the file is drained so the checks see every
 * byte. The signature is judged before the seal, and the decoded result is handed on only after
 * both checks pass.
 */
#include "app/approval.h"

#include <cstddef>
#include <span>
#include <vector>

#include "base/wipe.h"
#include "minisign/primitives.h"
#include "minisign/signature.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "sigio/manifest.h"
#include "sigio/vocabulary.h"
#include "util/paths.h"

namespace quillet::app {
namespace {

// A file's contents with one final "\n" or "\r\n" removed, as a key or
// password file holds them.
std::string WithoutFinalLineEnd(std::string text) {
  // Only one line end is removed. "pw\n\n" becomes "pw\n" and "pw\r\n" becomes "pw", while a lone
  // trailing "\r" with no "\n" stays.
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

// Passes a file's bytes on as they are read, and hands each piece to the
// checks on the way.
class CheckedInput final : public platform::InputFile {
 public:
  // `digest` and `whole`, when not null, receive every byte read.
  CheckedInput(platform::InputFile& file, seal::SealChecker& seal, minisign::Blake2b512* digest,
               std::string* whole)
      : file_(file), seal_(seal), digest_(digest), whole_(whole) {}

  // Each piece reaches the seal checker, and the digest and copy when set, in read order and
  // before the caller sees it. The status is recorded so that ReadToEnd knows when to stop, and so
  // that a read failure the decoder swallowed is still reported.
  platform::ReadResult Read(std::span<std::byte> buffer) override {
    platform::ReadResult result = file_.Read(buffer);
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), result.count);
    seal_.Feed(bytes);
    if (digest_ != nullptr) digest_->Write(bytes);
    if (whole_ != nullptr) whole_->append(bytes);
    if (result.status == platform::ReadResult::Status::EndOfFile) ended_ = true;
    if (result.status == platform::ReadResult::Status::Failed) failure_ = result.error;
    return result;
  }

  // Reads what the decoder left unread, so that the checks see every byte.
  void ReadToEnd() {
    // A 1 MiB buffer is used for the drain. The loop ends at end of file or at the first recorded
    // failure.
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    while (!ended_ && !failure_) Read(buffer);
  }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  platform::InputFile& file_;
  seal::SealChecker& seal_;
  minisign::Blake2b512* digest_;
  std::string* whole_;
  bool ended_ = false;
  std::optional<std::string> failure_;
};

// The public key `file` holds; the error is a complete message.
Result<minisign::PublicKey> LoadPublicKey(const std::string& file) {
  Result<std::string> text = platform::ReadWholeFile(file);
  if (!text.ok()) return Error::Fatal("Could not read the public key: " + text.error().message);
  Result<minisign::PublicKey> key = minisign::ParsePublicKey(text.value());
  if (!key.ok())
    return Error::Fatal("The public key " + file + " is unusable: " + key.error().message);
  return key;
}

// The signature file beside `file`; the error is a complete message.
Result<minisign::SignatureFile> LoadSignature(const std::string& file, std::string_view what) {
  const std::string name = SignatureFileOf(file);
  const platform::PathStatus status = platform::StatPath(name);
  // Only a confirmed non-existence gives the "not approved" message. Any other stat failure falls
  // through to the read, which reports its own error.
  if (!status.status && status.notExist) {
    return Error::Fatal("The " + std::string(what) + " " + file +
                        " is not approved: its signature file " + name + " does not exist.");
  }
  Result<std::string> text = platform::ReadWholeFile(name);
  if (!text.ok()) {
    return Error::Fatal("Could not read the signature file: " + text.error().message);
  }
  Result<minisign::SignatureFile> signature = minisign::ParseSignature(text.value());
  if (!signature.ok()) {
    return Error::Fatal("The signature file " + name +
                        " is unusable: " + signature.error().message);
  }
  return signature;
}

// Checks a read signature against the file; the key id on success.
Result<std::string> Judge(const std::string& file, std::string_view what,
                          const minisign::PublicKey& key, const std::string& keyFile,
                          const minisign::SignatureFile& signature, std::string_view digest,
                          const std::string* contents, const runenv::Environment& env) {
  const std::string keyId = minisign::KeyIdText(key.keyId);
  const std::string sigName = SignatureFileOf(file);
  // The four verdicts are each handled. Only Good falls out of the switch to the verbose line and
  // the returned key id.
  switch (minisign::Verify(key, signature, digest, contents)) {
    case minisign::Verdict::Good:
      break;
    case minisign::Verdict::OtherKey:
      return Error::Fatal("The " + std::string(what) + " " + file +
                          " was approved with another key (key id " +
                          minisign::KeyIdText(signature.keyId) + "), not with the public key " +
                          keyFile + " (key id " + keyId + ").");
    case minisign::Verdict::FileChanged:
      return Error::Fatal("The " + std::string(what) + " " + file +
                          " was changed after it was approved: the signature in " + sigName +
                          " does not match its contents.");
    case minisign::Verdict::CommentChanged:
      return Error::Fatal("The signature file " + sigName +
                          " was altered: its trusted comment does not match its global signature.");
  }
  if (env.verbose()) {
    env.out.Write({"Approved by the public key with key id", keyId + ";",
                   "trusted comment:", signature.trustedComment});
  }
  return keyId;
}

}  // namespace

std::string SignatureFileOf(const std::string& file) {
  return file + ".minisig";
}

Result<std::unique_ptr<SigningKey>> SigningKey::Load(const std::string& keyFile,
                                                     const std::string& passwordFile) {
  Result<std::string> text = platform::ReadWholeFile(keyFile);
  if (!text.ok()) return Error::Fatal("Could not read the secret key: " + text.error().message);
  Result<minisign::SealedSecretKey> sealed = minisign::ParseSecretKey(text.value());
  // The key file's text holds the sealed key, so it is wiped as soon as it has been parsed,
  // whether or not parsing succeeded.
  Wipe(text.value());
  if (!sealed.ok()) {
    return Error::Fatal("The secret key " + keyFile + " is unusable: " + sealed.error().message);
  }
  std::string password;
  // An unencrypted key is opened with an empty password, and `passwordFile` is then not read at
  // all.
  if (sealed.value().encrypted) {
    if (passwordFile.empty()) {
      // Each early return wipes the sealed box before leaving, as the normal path does after
      // opening.
      Wipe(sealed.value().box);
      return Error::Fatal("The secret key " + keyFile +
                          " is protected by a password: name the file that holds it with "
                          "--signingKeyPasswordFile.");
    }
    Result<std::string> read = platform::ReadWholeFile(passwordFile);
    if (!read.ok()) {
      Wipe(sealed.value().box);
      return Error::Fatal("Could not read the password: " + read.error().message);
    }
    password = WithoutFinalLineEnd(std::move(read).value());
  }
  Result<minisign::SecretKey> key = minisign::OpenSecretKey(sealed.value(), password);
  // The password and box are wiped whether or not the key opened, before the result is looked at.
  Wipe(password);
  Wipe(sealed.value().box);
  if (!key.ok()) {
    return Error::Fatal("The secret key " + keyFile + " is unusable: " + key.error().message);
  }
  return std::unique_ptr<SigningKey>(new SigningKey(std::move(key).value()));
}

SigningKey::~SigningKey() {
  minisign::Wipe(key_);
}

std::string SigningKey::KeyId() const {
  return minisign::KeyIdText(key_.keyId);
}

MaybeError SigningKey::SignFile(const std::string& file, std::string_view digest) const {
  // The trusted comment records the current time in seconds and the file's base name, not its full
  // path.
  const std::string comment = minisign::TrustedComment(platform::Now().seconds, paths::Base(file));
  Result<std::string> text = minisign::SignDigest(key_, digest, comment);
  if (!text.ok()) return Error::Fatal("Could not sign " + file + ": " + text.error().message);
  // The signature file is named by SignatureFileOf and written through ReplaceWholeFile with mode
  // 0666.
  if (MaybeError err = platform::ReplaceWholeFile(SignatureFileOf(file), text.value(), 0666)) {
    return Error::Fatal("Could not write the signature file: " + err->message);
  }
  return std::nullopt;
}

// The sealer's callback captures `this`. State lives behind a unique_ptr so that its address stays
// fixed for as long as the sealer holds that pointer.
struct ManifestOutput::State {
  State(std::string_view hmacKey, seal::ByteSink file, ManifestDigest kept)
      : next(std::move(file)), digesting(kept == ManifestDigest::Kept) {
    // With an empty key no sealer exists: Put passes pieces straight to Pass, and Finish adds
    // nothing.
    if (!hmacKey.empty()) {
      sealer = std::make_unique<seal::Sealer>(
          hmacKey, [this](std::string_view bytes) { return Pass(bytes); });
    }
  }
  MaybeError Pass(std::string_view bytes) {
    // The digest is updated with exactly the bytes handed to the file, in the same order. When
    // sealing, this includes what the sealer adds, so the digest matches the file as written.
    if (digesting) digest.Write(bytes);
    return next(bytes);
  }
  seal::ByteSink next;
  const bool digesting;
  minisign::Blake2b512 digest;
  std::unique_ptr<seal::Sealer> sealer;
};

ManifestOutput::ManifestOutput(std::string_view hmacKey, seal::ByteSink file, ManifestDigest digest)
    : state_(std::make_unique<State>(hmacKey, std::move(file), digest)) {}
ManifestOutput::~ManifestOutput() = default;

MaybeError ManifestOutput::Put(std::string_view piece) {
  // Pieces go through the sealer when there is one, which sends its output back through Pass.
  return state_->sealer ? state_->sealer->Put(piece) : state_->Pass(piece);
}

MaybeError ManifestOutput::Finish() {
  return state_->sealer ? state_->sealer->Finish() : std::nullopt;
}

std::string ManifestOutput::Digest() {
  // When digesting is off, nothing was written to the digest, so this is the digest of no bytes.
  return state_->digest.Finish();
}

std::string DigestOf(std::string_view bytes) {
  minisign::Blake2b512 digest;
  digest.Write(bytes);
  return digest.Finish();
}

std::string AuthOutcome::How() const {
  // Key and public key both set give "both". Neither set gives "none".
  if (byKey && keyId) return "both";
  if (byKey) return "key";
  if (keyId) return "publicKey";
  return "none";
}

Result<std::string> CheckApproval(const std::string& file, std::string_view what,
                                  std::string_view bytes, const std::string& publicKeyFile,
                                  const runenv::Environment& env) {
  Result<minisign::PublicKey> key = LoadPublicKey(publicKeyFile);
  if (!key.ok()) return key.error();
  Result<minisign::SignatureFile> signature = LoadSignature(file, what);
  if (!signature.ok()) return signature.error();
  // Judge takes the contents as a std::string pointer, so the bytes are copied into one here.
  const std::string contents(bytes);
  return Judge(file, what, key.value(), publicKeyFile, signature.value(), DigestOf(bytes),
               &contents, env);
}

Result<sigio::SignInfo> ReadCheckedManifest(const std::string& name, const AuthRequest& request,
                                            const runenv::Environment& env, AuthOutcome& outcome) {
  // The public key and the signature file come first: a manifest without
  // its signature is refused before it is read.
  std::optional<minisign::PublicKey> publicKey;
  std::optional<minisign::SignatureFile> signature;
  // Without a public key file, neither the key nor the signature file is loaded, and no signature
  // check happens below.
  if (!request.publicKeyFile.empty()) {
    Result<minisign::PublicKey> key = LoadPublicKey(request.publicKeyFile);
    if (!key.ok()) return key.error();
    publicKey = std::move(key).value();
    Result<minisign::SignatureFile> read = LoadSignature(name, "manifest");
    if (!read.ok()) return read.error();
    signature = std::move(read).value();
  }

  Result<std::unique_ptr<platform::InputFile>> opened = env.fs.OpenRead(name);
  if (!opened.ok()) return Error::Fatal(opened.error().message);
  seal::SealChecker seal(request.hmacKey);
  minisign::Blake2b512 digest;
  // A legacy signature covers the contents themselves: only then are they kept.
  std::string whole;
  // keepWhole is false when there is no signature, or when its algorithm is not Legacy. Judge then
  // gets a null contents pointer and works from the digest alone.
  const bool keepWhole = signature && signature->algorithm == minisign::Algorithm::Legacy;
  CheckedInput input(*opened.value(), seal, publicKey ? &digest : nullptr,
                     keepWhole ? &whole : nullptr);
  // Decoded as it is read: the document is never held whole.
  Result<sigio::SignInfo> decoded = sigio::ReadManifest(input);
  // The decoder may stop before end of file. Draining makes the seal and digest cover trailing
  // bytes too, and the file is closed before the checks.
  input.ReadToEnd();
  opened.value().reset();
  if (input.failure())
    return Error::Fatal(decoded.ok() ? *input.failure() : decoded.error().message);

  // The minisign signature is judged before the seal. A bad signature therefore stops the run even
  // when the seal would also fail.
  if (publicKey) {
    Result<std::string> keyId =
        Judge(name, "manifest", *publicKey, request.publicKeyFile, *signature, digest.Finish(),
              keepWhole ? &whole : nullptr, env);
    if (!keyId.ok()) return keyId.error();
    outcome.keyId = keyId.value();
  }
  // Whether the member is present is recorded even when no key was given to check it with.
  outcome.sealPresent = seal.Present();
  // Without a key, the seal's verdict is never consulted and byKey stays false.
  if (!request.hmacKey.empty()) {
    switch (seal.Finish()) {
      case seal::SealVerdict::Good:
        outcome.byKey = true;
        break;
      case seal::SealVerdict::Mismatch:
        return Error::Fatal("The manifest " + name +
                            " was altered or made with another key: its authentication does not "
                            "match the key given.");
      case seal::SealVerdict::Malformed:
        return Error::Fatal("The manifest " + name +
                            " was altered: its authentication member is not one this program "
                            "writes.");
      case seal::SealVerdict::Absent:
        // A manifest made without a key is refused by the key check that
        // follows; one made with a key before manifests were authenticated
        // (or edited to drop the authentication) only when asked for.
        if (decoded.ok() && decoded.value().Algorithm.UsedSecret) {
          if (!request.acceptUnauthenticated) {
            return Error::Fatal(
                "The manifest " + name +
                " carries no authentication of the whole manifest: it was made before manifests "
                "were authenticated, or edited. Sign the tree again, or validate it with "
                "--acceptUnauthenticated to accept it once knowingly.");
          }
          env.Note("the manifest " + name +
                   " carries no authentication of the whole manifest: this validation checks the "
                   "keyed file and folder signatures only, not the manifest's filters, order, "
                   "sizes, dates, paths or unkeyed signatures (the file signatures of "
                   "--sorttype=ZIR); sign the tree again to have it authenticated");
        }
        break;
    }
  }
  // Decode errors surface only after every check has passed, so a failed check wins over an
  // undecodable manifest.
  if (!decoded.ok()) return Error::Fatal(decoded.error().message);
  return decoded;
}

void NoteWeakApproval(const sigio::Algorithm& algorithm, bool keyed,
                      const runenv::Environment& env) {
  // A CRC family draws the note whether keyed or not. MD5 and SHA1 draw it only when unkeyed: for
  // example, a keyed SHA1 returns with no note.
  const bool crc = sigio::FamilyKindOf(algorithm.Type) == sigio::FamilyKind::Crc;
  const bool weakHash = !keyed && (algorithm.Algorithm == "MD5" || algorithm.Algorithm == "SHA1");
  if (!crc && !weakHash) return;
  env.Note("the manifest is approved, but " + std::string(crc ? "a CRC" : algorithm.Algorithm) +
           " does not resist deliberately forged files: a file made to match a recorded "
           "signature passes; choose a SHA-2 or SHA-3 hash to approve what the files hold");
}

}  // namespace quillet::app
