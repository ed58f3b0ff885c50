/*
 * Reads and writes minisign key files. KeyLine takes the single base64 line of a file and decodes
 * it. ParsePublicKey and ParseSecretKey then split the decoded bytes at fixed offsets.
 * OpenSecretKey turns a sealed secret key into a usable one: it undoes the scrypt XOR when the key
 * is encrypted, checks the BLAKE2b-256 checksum, and proves with a trial signature that the public
 * half fits the seed. The expected order is ParseSecretKey, then OpenSecretKey with the password,
 * then Wipe on the result when done. ParseSecretKey and OpenSecretKey wipe their intermediate
 * secret buffers before returning.
 */
#include "minisign/keys.h"

#include <vector>

#include "base/wipe.h"
#include "minisign/base64.h"
#include "minisign/primitives.h"
#include "minisign/text_lines.h"

namespace quillet::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kBoxSize = 104;
// The most memory and work a key's scrypt parameters may ask for: four
// times minisign's default, so that a crafted key file cannot make the
// program take all memory or run for hours.
constexpr std::uint64_t kMaxScryptMemory = std::uint64_t{4} << 30;
constexpr std::uint64_t kMaxScryptWork = std::uint64_t{1} << 22;  // N * p

// Reads eight bytes as little-endian. The loop starts at bytes[7] and shifts each earlier byte in
// below it, so bytes 01 00 00 00 00 00 00 00 give 1. The caller must pass at least eight bytes.
std::uint64_t ReadLittle64(std::string_view bytes) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return v;
}

// The base64 line of a two-line key file (or of a file of that line alone).
Result<std::string> KeyLine(std::string_view text, std::string_view what) {
  const std::vector<std::string_view> lines = LinesOf(text);
  std::string_view line;
  // Either the comment line followed by the base64 line, or the base64 line alone. A lone comment
  // line, or three or more lines, is rejected.
  if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) {
    line = lines[1];
  } else if (lines.size() == 1 && !lines[0].starts_with(kUntrusted)) {
    line = lines[0];
  } else {
    return Error::Failure("not a minisign " + std::string(what) +
                          " file (expected an \"untrusted comment:\" line and one base64 line)");
  }
  std::optional<std::string> bytes = Base64Decode(line);
  if (!bytes) return Error::Failure("the " + std::string(what) + " is not valid base64");
  return std::move(*bytes);
}

}  // namespace

// Walks the bytes from last to first, two hex digits each, so the last byte leads. Id bytes 01 02
// 03 04 05 06 07 08 print as 0807060504030201.
std::string KeyIdText(std::string_view keyId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = keyId.size(); i-- > 0;) {
    const auto b = static_cast<unsigned char>(keyId[i]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Result<PublicKey> ParsePublicKey(std::string_view text) {
  Result<std::string> bytes = KeyLine(text, "public key");
  if (!bytes.ok()) return bytes.error();
  const std::string& b = bytes.value();
  // Decoded layout: two algorithm bytes, the 8-byte key id at offset 2, then the key from offset
  // 10.
  if (b.size() != 2 + kKeyIdSize + kPublicKeySize) {
    return Error::Failure("the public key has " + std::to_string(b.size()) +
                          " bytes, not the 42 of a minisign key");
  }
  if (b.compare(0, 2, "Ed") != 0) {
    return Error::Failure("the public key is not an Ed25519 key (its algorithm is not \"Ed\")");
  }
  // Refused here so that later signing or verification with this key never hands libgcrypt a point
  // Decodable screens out.
  if (!Decodable(b.substr(2 + kKeyIdSize))) {
    return Error::Failure("the public key is not a usable Ed25519 point");
  }
  return PublicKey{b.substr(2, kKeyIdSize), b.substr(2 + kKeyIdSize)};
}

std::string FormatPublicKey(const PublicKey& key) {
  return std::string(kUntrusted) + "minisign public key " + KeyIdText(key.keyId) + "\n" +
         Base64Encode("Ed" + key.keyId + key.key) + "\n";
}

ScryptParameters ScryptParametersOf(std::uint64_t opslimit, std::uint64_t memlimit) {
  constexpr std::uint64_t r = 8;
  // Work limits below 32768 are raised to 32768 before anything is derived.
  if (opslimit < 32768) opslimit = 32768;
  ScryptParameters out;
  // The smallest power of two above half of `maxN`.
  const auto logAbove = [](std::uint64_t maxN) {
    int log = 1;
    for (; log < 63; ++log) {
      if ((std::uint64_t{1} << log) > maxN / 2) break;
    }
    return log;
  };
  // When operations are the tighter limit, p stays 1 and N follows opslimit/32. For example,
  // opslimit 32768 with memlimit 2^30 gives logAbove(1024) = 10, so N = 1024.
  if (opslimit < memlimit / 32) {
    out.p = 1;
    out.n = std::uint64_t{1} << logAbove(opslimit / (r * 4));
  } else {
    // Example: opslimit 2^25 and memlimit 2^30 land here, since 2^25 is not below 2^30/32.
    // memlimit/1024 = 2^20 gives N = 2^20; maxrp = (2^25/4)/2^20 = 8, so p = 8/8 = 1.
    out.n = std::uint64_t{1} << logAbove(memlimit / (r * 128));
    std::uint64_t maxrp = (opslimit / 4) / out.n;
    if (maxrp > 0x3fffffff) maxrp = 0x3fffffff;
    // p is 0 whenever maxrp is below 8; OpenSecretKey refuses such parameters.
    out.p = maxrp / r;
  }
  return out;
}

Result<SealedSecretKey> ParseSecretKey(std::string_view text) {
  Result<std::string> decoded = KeyLine(text, "secret key");
  if (!decoded.ok()) return decoded.error();
  std::string& b = decoded.value();
  // 158 bytes: algorithm (0–2), key derivation (2–4), checksum algorithm (4–6), 32-byte salt
  // (6–38), opslimit (38–46), memlimit (46–54) and the 104-byte box (54–158).
  constexpr std::size_t kSize = 2 + 2 + 2 + 32 + 8 + 8 + kBoxSize;
  if (b.size() != kSize) {
    const std::size_t size = b.size();
    // Qualified because unqualified lookup would find minisign::Wipe(SecretKey&) first and stop
    // there. The decoded bytes are wiped on this error path too.
    quillet::Wipe(b);
    return Error::Failure("the secret key has " + std::to_string(size) +
                          " bytes, not the 158 of a minisign key");
  }
  SealedSecretKey key;
  const std::string_view v = b;
  std::optional<Error> error;
  // Checked in order: algorithm, checksum algorithm, then the derivation field. That field is "Sc"
  // for a password-protected key, two zero bytes for a plain one, and anything else is an error.
  if (v.substr(0, 2) != "Ed") {
    error = Error::Failure("the secret key is not an Ed25519 key (its algorithm is not \"Ed\")");
  } else if (v.substr(4, 2) != "B2") {
    error = Error::Failure("the secret key's checksum is not BLAKE2b (\"B2\")");
  } else if (v.substr(2, 2) == "Sc") {
    key.encrypted = true;
  } else if (v.substr(2, 2) != std::string_view("\0\0", 2)) {
    error = Error::Failure("the secret key is protected in a way this program does not know");
  }
  if (!error) {
    key.salt = std::string(v.substr(6, 32));
    key.opslimit = ReadLittle64(v.substr(38, 8));
    key.memlimit = ReadLittle64(v.substr(46, 8));
    key.box = std::string(v.substr(54, kBoxSize));
  }
  // Wiped whether or not parsing succeeded; the fields needed were already copied into key.
  quillet::Wipe(b);
  if (error) return *error;
  return key;
}

Result<SecretKey> OpenSecretKey(const SealedSecretKey& sealed, std::string_view password) {
  // A copy, so the XOR below leaves the caller's sealed key intact and the copy can be wiped.
  std::string box = sealed.box;
  if (box.size() != kBoxSize) return Error::Failure("the secret key's box has the wrong size");
  if (sealed.encrypted) {
    const ScryptParameters params = ScryptParametersOf(sealed.opslimit, sealed.memlimit);
    // Checked before deriving. With N = 2^20, the memory term is 2^20 * 1024 = 2^30, inside the
    // limit, and N*p must stay within 2^22.
    if (params.n * 8 * 128 > kMaxScryptMemory || params.p == 0 ||
        params.n * params.p > kMaxScryptWork) {
      quillet::Wipe(box);
      return Error::Failure(
          "the secret key's password derivation asks for more memory or work "
          "than this program allows (N " +
          std::to_string(params.n) + ", p " + std::to_string(params.p) + ")");
    }
    Result<std::string> stream = Scrypt(password, sealed.salt, params.n, params.p, kBoxSize);
    if (!stream.ok()) {
      quillet::Wipe(box);
      return Error::Failure("could not derive the key from the password: " +
                            stream.error().message);
    }
    // XORing the box with the derived stream opens it. A wrong password yields garbage bytes,
    // which the checksum test below catches.
    for (std::size_t i = 0; i < kBoxSize; ++i) box[i] ^= stream.value()[i];
    quillet::Wipe(stream.value());
  }
  // Opened box: the 8-byte key id at 0, then the 32-byte seed at 8, the 32-byte public key at 40
  // and the 32-byte checksum at 72.
  SecretKey key{box.substr(0, kKeyIdSize), box.substr(kKeyIdSize, kSeedSize),
                box.substr(kKeyIdSize + kSeedSize, kPublicKeySize)};
  const std::string_view checksum = std::string_view(box).substr(kKeyIdSize + 64, 32);
  std::string summed = "Ed" + key.keyId + key.seed + key.publicKey;
  // The checksum covers "Ed", the key id, the seed and the public key.
  const std::string expected = Blake2b256(summed);
  quillet::Wipe(summed);
  // An unencrypted key may carry no checksum (32 zero bytes).
  const bool noChecksum = !sealed.encrypted && checksum == std::string(32, '\0');
  const bool matches = checksum == expected;
  quillet::Wipe(box);
  if (!matches && !noChecksum) {
    Wipe(key);
    return Error::Failure(sealed.encrypted
                              ? "wrong password for the secret key (its checksum does not match)"
                              : "the secret key is damaged (its checksum does not match)");
  }
  // The public half must belong to the seed, or every signature would fail
  // verification.
  Result<std::string> probe = Ed25519Sign(key.seed, key.publicKey, "key check");
  if (!probe.ok() || !Ed25519Verify(key.publicKey, "key check", probe.value())) {
    Wipe(key);
    return Error::Failure("the secret key is damaged (its public half does not match its seed)");
  }
  return key;
}

void Wipe(SecretKey& key) {
  quillet::Wipe(key.keyId);
  quillet::Wipe(key.seed);
  quillet::Wipe(key.publicKey);
}

}  // namespace quillet::minisign
