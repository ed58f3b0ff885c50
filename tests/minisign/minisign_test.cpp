/*
 * Exercises the minisign-format layer from the bottom up. First come base64 and the Ed25519,
 * BLAKE2b-512 and scrypt primitives against published vectors, then key files, password-protected
 * secret keys and signature files in minisign's own format. Signing runs ParseSecretKey,
 * OpenSecretKey with a password, then SignDigest over a BLAKE2b-512 digest and a trusted comment.
 * Checking runs ParsePublicKey, ParseSignature and Verify, whose Verdict names what differs.
 * Refusals are checked as Result values whose error message holds a telling phrase.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "minisign/base64.h"
#include "minisign/keys.h"
#include "minisign/primitives.h"
#include "minisign/signature.h"

namespace quillet::minisign {
namespace {

// Lower-case hex, high nibble first; the cast keeps bytes of 0x80 and above from giving a negative
// index, so byte 0xA7 gives "a7".
std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Reads two hex digits per byte. An odd last digit is dropped because the loop needs i + 1 < size,
// and a non-hex pair makes std::stoi throw. For example, "7f60" gives the bytes 0x7F and 0x60.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Files the minisign program made: an unencrypted pair (-G -W), another
// pair protected by the password "pw" (public key and a signature only:
// opening it takes a GiB and many seconds), and signatures of kMessage,
// hashed and legacy.
constexpr std::string_view kMessage = "approved bytes\n";
// Public key file: an untrusted comment line, then one base64 line; FormatPublicKey must reproduce
// this text exactly.
constexpr std::string_view kPlainPublic =
    "untrusted comment: minisign public key AEC69BA0E29F97E4\n"
    "RWTkl5/ioJvGronanUMbVt9A/7MgopjlTkPyzS3DRGG8RWSaw3acZJiI\n";
// Unencrypted secret key; it opens with the empty password and yields the same key id and public
// key as kPlainPublic.
constexpr std::string_view kPlainSecret =
    "untrusted comment: minisign encrypted secret key\n"
    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA5Jef4qCbxq4An2ZYcU"
    "CVFPZ/KjjvvV8F3ianLfkvmIEkBnzytozJa4nanUMbVt9A/7MgopjlTkPyzS3DRGG8RWSaw3acZJiIAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
// The same key protected by the password "pw" with cheap scrypt limits
// (N 1024, p 1), which minisign -S opens as well.
constexpr std::string_view kPasswordSecret =
    "untrusted comment: minisign encrypted secret key\n"
    "RWRTY0IyAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8AgAAAAAAAAAAAAEAAAAAAuwb8gjN/NHmnaUl54IqAh+"
    "vmdqycTUl/y3WBRnZOtw+awA1DAzDYSoLUhgNBHebf42ycHLGXTu5ypE/xucbw37WY+jAb3juhndT5EJpZNVFbIxHthg7y"
    "8Qj+zDanAYFZomuA1OAvvrQ=\n";
// Four lines: untrusted comment, base64 signature, trusted comment, and a second base64 signature;
// editing only the third line is what Verify reports as CommentChanged.
constexpr std::string_view kPlainSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTkl5/ioJvGrmeifR725t+z01nJ141q4/3p/94Sx9Zzsqh2yuKN901GgZ5ps/"
    "8vw+RR2BGyRp1duzOlBDAj7zQVeMvVz2nynAw=\n"
    "trusted comment: fixture comment\n"
    "YG8ND4jWh21DfMHBKZV3c8shanzY85lRXoVkN/eDSvma6DkBfJMeBxDgliLWrHDR7cZuGG+T3LGhUV66BOQZDQ==\n";
// Legacy signature by the same key: Verify needs the message itself passed in, and with only the
// digest it reports FileChanged.
constexpr std::string_view kLegacySignature =
    "untrusted comment: signature from minisign secret key\n"
    "RWTkl5/ioJvGriXSToO2a35QCmYlLnO+IK1sQ0tSsKVVbjFAcCXZVF/"
    "BC9MFdGDreDgGqwufF4WpEKlHP5EcMmHoEunH0mrkxg0=\n"
    "trusted comment: legacy\n"
    "mI3OwubQm2l4TkMC2B7WdMa9HlOo8QL4WNMwrVdSMNZhMvtfHqtzTTf9vWBMB+JhHF5S1WX5WB0clUlXmNMmAA==\n";
constexpr std::string_view kPasswordPublic =
    "untrusted comment: minisign public key 66865B376B65B86B\n"
    "RWRruGVrN1uGZu6jn+qTpBkgqY3Im2YjLiVlNrBZq0VRGDc5tkO5nbOD\n";
// Hashed signature from the password-protected pair, checked against kPasswordPublic.
constexpr std::string_view kPasswordSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RURruGVrN1uGZqUqQduqBo7f5o5Wj8kgcpOq//+aKmJ1RZjPp/"
    "v9Z418fDEtDMUuyHxXeNlpMRq3PxHaJ+CQYrMBTubxHFN/eA8=\n"
    "trusted comment: timestamp:1797526474\tfile:msg.txt\thashed\n"
    "nbny08In0rKTGh2ocPYavTjWyQVKxb5P6ZzOzMrGnA3/yGf9m8/7VGnptxwKQCzeWbRA9P/jhMwE8KnqCdjEDQ==\n";

// Raw 64-byte BLAKE2b-512 digest, the input both SignDigest and Verify take for hashed signatures.
std::string DigestOf(std::string_view bytes) {
  Blake2b512 hash;
  hash.Write(bytes);
  return hash.Finish();
}

// Lengths 0 to 6 cover each padding case. Decoding must refuse missing padding, nonzero leftover
// bits, data after padding, spaces, a trailing newline and padding alone.
TEST(Base64, RoundTripsAndRefusesWhatIsNotCanonical) {
  for (std::string_view bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::string text = Base64Encode(bytes);
    ASSERT_EQ(Base64Decode(text), std::string(bytes)) << text;
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  for (std::string_view bad : {"Zm8", "Zm9=", "Zg=A", "Z m8=", "Zm8=\n", "====", "Zh=="}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
}

TEST(Primitives, PublishedVectors) {
  // Ed25519: RFC 8032, section 7.1, test 1 and test 2.
  const std::string seed1 =
      Unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const std::string pk1 = Unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string sig1 =
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
      "b4"
      "6bd25bf5f0595bbe24655141438e7a100b";
  // Takes the 32-byte seed and its public key and returns the 64-byte signature as raw bytes.
  Result<std::string> signed1 = Ed25519Sign(seed1, pk1, "");
  ASSERT_TRUE(signed1.ok()) << signed1.error().message;
  EXPECT_EQ(Hex(signed1.value()), sig1);
  EXPECT_TRUE(Ed25519Verify(pk1, "", Unhex(sig1)));
  EXPECT_FALSE(Ed25519Verify(pk1, "x", Unhex(sig1)));
  const std::string seed2 =
      Unhex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const std::string pk2 = Unhex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  Result<std::string> signed2 = Ed25519Sign(seed2, pk2, Unhex("72"));
  ASSERT_TRUE(signed2.ok());
  EXPECT_EQ(
      Hex(signed2.value()),
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
      "11d8c387b2eaeb4302aeeb00d291612bb0c00");
  // Key 2's signature checked under key 1 must fail even on the right message.
  EXPECT_FALSE(Ed25519Verify(pk1, Unhex("72"), signed2.value()));  // another key

  // BLAKE2b-512 of "abc": RFC 7693, appendix A.
  EXPECT_EQ(
      Hex(DigestOf("abc")),
      "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533"
      "cc9518d38aa8dbf1925ab92386edd4009923");
  // scrypt: RFC 7914, section 12, second vector (N 1024, r 8, p 16).
  Result<std::string> derived = Scrypt("password", "NaCl", 1024, 16, 64);
  ASSERT_TRUE(derived.ok()) << derived.error().message;
  EXPECT_EQ(
      Hex(derived.value()),
      "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d98"
      "30dac727afb94a83ee6d8360cbdfa2cc0640");
}

// Takes RFC key 1, zeroes bytes 24 to 31 so the little-endian y lies below 2^192, and sets the top
// byte to 0 or 0x80, the x-sign bit. Verify, Sign and ParsePublicKey must each return a refusal.
// The public key line is "Ed", an 8-byte key id and the 32-byte key, 42 bytes before base64.
TEST(Primitives, AKeyLibgcryptCannotDecodeIsRefusedNotAnAbort) {
  // A public key whose y coordinate is below 2^192 made libgcrypt abort the
  // process inside the verification (a crafted secret key did the same
  // when it was opened).
  const std::string seed(32, '\x11');
  for (const char top : {'\0', '\x80'}) {
    std::string key = Unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    for (std::size_t i = 24; i < 32; ++i) key[i] = 0;
    key[31] = top;
    EXPECT_FALSE(Ed25519Verify(key, "m", std::string(64, '\x22')));
    EXPECT_FALSE(Ed25519Sign(seed, key, "m").ok());
    Result<PublicKey> file = ParsePublicKey(Base64Encode("Ed" + std::string(8, 'i') + key));
    ASSERT_FALSE(file.ok());
    EXPECT_NE(file.error().message.find("not a usable Ed25519 point"), std::string::npos);
  }
}

// Worked: zero limits are raised to a floor giving N 2 and p 32768/4/2/8 = 512; the last case
// keeps N at 2^14 despite a 1 GiB memlimit, so opslimit alone can cap N.
TEST(Keys, ScryptParametersFollowTheKeysLimits) {
  struct Case {
    std::uint64_t opslimit, memlimit, n, p;
  };
  for (const Case& c : {Case{33554432, 1073741824, 1 << 20, 1},  // minisign's default
                        Case{524288, 16777216, 1 << 14, 1},      // "interactive"
                        Case{0, 0, 2, 32768 / 4 / 2 / 8},        // raised to the floor
                        Case{1000000, 1 << 30, 1 << 14, 1}}) {
    const ScryptParameters p = ScryptParametersOf(c.opslimit, c.memlimit);
    EXPECT_EQ(p.n, c.n) << c.opslimit << " " << c.memlimit;
    EXPECT_EQ(p.p, c.p) << c.opslimit << " " << c.memlimit;
  }
}

// The key id text is 16 upper-case hex digits, the same as in the comment line; the bare base64
// line and CRLF line ends parse too.
TEST(Keys, ReadsMinisignsKeysAndShowsTheKeyIdAsItDoes) {
  Result<PublicKey> pub = ParsePublicKey(kPlainPublic);
  ASSERT_TRUE(pub.ok()) << pub.error().message;
  EXPECT_EQ(KeyIdText(pub.value().keyId), "AEC69BA0E29F97E4");
  EXPECT_EQ(FormatPublicKey(pub.value()), kPlainPublic);
  // The base64 line alone, and Windows line ends.
  EXPECT_TRUE(ParsePublicKey("RWTkl5/ioJvGronanUMbVt9A/7MgopjlTkPyzS3DRGG8RWSaw3acZJiI").ok());
  EXPECT_TRUE(
      ParsePublicKey(
          "untrusted comment: x\r\nRWTkl5/ioJvGronanUMbVt9A/7MgopjlTkPyzS3DRGG8RWSaw3acZJiI\r\n")
          .ok());

  Result<SealedSecretKey> sealed = ParseSecretKey(kPlainSecret);
  ASSERT_TRUE(sealed.ok()) << sealed.error().message;
  EXPECT_FALSE(sealed.value().encrypted);
  Result<SecretKey> key = OpenSecretKey(sealed.value(), "");
  ASSERT_TRUE(key.ok()) << key.error().message;
  EXPECT_EQ(key.value().keyId, pub.value().keyId);
  EXPECT_EQ(key.value().publicKey, pub.value().key);
}

// The 24-character base64 line decodes to 18 bytes and the secret key's line to 51, and the
// messages report that decoded length; the secret key parser also refuses a public key file.
TEST(Keys, RefusesWhatIsNotAKeyWithAMessage) {
  struct Case {
    std::string_view text;
    std::string_view says;
  };
  for (const Case& c : {
           Case{"", "not a minisign public key file"},
           Case{"untrusted comment: a\nb\nc\n", "not a minisign public key file"},
           Case{"untrusted comment: a\n!!!!\n", "not valid base64"},
           Case{"untrusted comment: a\nRWTkl5/ioJvGronanUMbVt9A\n", "18 bytes"},
           // The secret key's line given as a public key.
           Case{"untrusted comment: "
                "a\nRWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
                "51 bytes"},
       }) {
    Result<PublicKey> pub = ParsePublicKey(c.text);
    ASSERT_FALSE(pub.ok()) << c.text;
    EXPECT_NE(pub.error().message.find(c.says), std::string::npos) << pub.error().message;
  }
  EXPECT_FALSE(ParseSecretKey(kPlainPublic).ok());
}

// The same key as the plain pair, as its key id shows. A wrong password is named as such. The
// right one gives a key whose signature the plain public key accepts, and Wipe then empties the
// seed.
TEST(Keys, APasswordProtectedKeyOpensWithItsPasswordOnly) {
  Result<SealedSecretKey> sealed = ParseSecretKey(kPasswordSecret);
  ASSERT_TRUE(sealed.ok()) << sealed.error().message;
  EXPECT_TRUE(sealed.value().encrypted);
  Result<SecretKey> wrong = OpenSecretKey(sealed.value(), "wrong");
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().message.find("wrong password"), std::string::npos);
  Result<SecretKey> key = OpenSecretKey(sealed.value(), "pw");
  ASSERT_TRUE(key.ok()) << key.error().message;
  EXPECT_EQ(KeyIdText(key.value().keyId), "AEC69BA0E29F97E4");
  Result<std::string> signature = SignDigest(key.value(), DigestOf(kMessage), "c");
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(Verify(ParsePublicKey(kPlainPublic).value(), ParseSignature(signature.value()).value(),
                   DigestOf(kMessage)),
            Verdict::Good);
  Wipe(key.value());
  EXPECT_TRUE(key.value().seed.empty());
}

// Limits of 2^40 would ask for N 2^30, so OpenSecretKey must refuse before running scrypt, and the
// test finishes quickly.
TEST(Keys, ParametersTooCostlyAreRefusedBeforeAnyDerivation) {
  Result<SealedSecretKey> sealed = ParseSecretKey(kPasswordSecret);
  ASSERT_TRUE(sealed.ok());
  SealedSecretKey costly = sealed.value();
  costly.opslimit = std::uint64_t{1} << 40;
  costly.memlimit = std::uint64_t{1} << 40;  // N 2^30: 1 TiB
  Result<SecretKey> key = OpenSecretKey(costly, "pw");
  ASSERT_FALSE(key.ok());
  EXPECT_NE(key.error().message.find("more memory or work"), std::string::npos);
}

// Good for the right key and digest; OtherKey for the other pair's public key; FileChanged for
// another digest; CommentChanged when only the trusted comment differs.
TEST(Signature, VerifiesMinisignsSignaturesAndSaysWhatIsWrong) {
  const PublicKey plain = ParsePublicKey(kPlainPublic).value();
  const PublicKey password = ParsePublicKey(kPasswordPublic).value();
  const std::string digest = DigestOf(kMessage);
  const std::string message(kMessage);

  const SignatureFile hashed = ParseSignature(kPlainSignature).value();
  EXPECT_EQ(hashed.algorithm, Algorithm::Hashed);
  EXPECT_EQ(hashed.trustedComment, "fixture comment");
  EXPECT_EQ(Verify(plain, hashed, digest), Verdict::Good);
  EXPECT_EQ(Verify(password, hashed, digest), Verdict::OtherKey);
  EXPECT_EQ(Verify(plain, hashed, DigestOf("approved bytes!")), Verdict::FileChanged);
  SignatureFile comment = hashed;
  comment.trustedComment = "fixture comment, edited";
  EXPECT_EQ(Verify(plain, comment, digest), Verdict::CommentChanged);

  const SignatureFile legacy = ParseSignature(kLegacySignature).value();
  EXPECT_EQ(legacy.algorithm, Algorithm::Legacy);
  EXPECT_EQ(Verify(plain, legacy, digest, &message), Verdict::Good);
  EXPECT_EQ(Verify(plain, legacy, digest), Verdict::FileChanged);

  const SignatureFile withPassword = ParseSignature(kPasswordSignature).value();
  EXPECT_EQ(Verify(password, withPassword, digest), Verdict::Good);
}

// Each must be refused: empty text, too few or too many lines, 3-byte signatures, and an unknown
// algorithm tag "EE" on a 74-byte signature line.
TEST(Signature, RefusesMalformedFiles) {
  const std::string good(kPlainSignature);
  for (const std::string& bad : std::vector<std::string>{
           std::string(),
           good.substr(0, good.rfind("trusted")),                     // two lines
           good + "one more line\n",                                  // five lines
           "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",  // short signatures
           // An unknown algorithm ("EE").
           "untrusted comment: x\n" +
               Base64Encode("EE" + std::string(8, 'k') + std::string(64, 's')) +
               "\ntrusted comment: y\n" + Base64Encode(std::string(64, 'g')) + "\n",
       }) {
    EXPECT_FALSE(ParseSignature(bad).ok()) << bad;
  }
}

// TrustedComment joins timestamp, file name and "hashed" with tabs and turns the newline in the
// name into '?', keeping the comment to one line; SignDigest refuses a comment containing a
// newline.
TEST(Signature, WhatItSignsVerifiesAndReadsBack) {
  const SecretKey key = OpenSecretKey(ParseSecretKey(kPlainSecret).value(), "").value();
  const PublicKey pub = ParsePublicKey(kPlainPublic).value();
  const std::string digest = DigestOf(kMessage);
  const std::string comment = TrustedComment(1700000000, "manifest\n.txt");
  EXPECT_EQ(comment, "timestamp:1700000000\tfile:manifest?.txt\thashed");
  Result<std::string> text = SignDigest(key, digest, comment);
  ASSERT_TRUE(text.ok()) << text.error().message;
  Result<SignatureFile> read = ParseSignature(text.value());
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().trustedComment, comment);
  EXPECT_EQ(Verify(pub, read.value(), digest), Verdict::Good);
  EXPECT_EQ(Verify(pub, read.value(), DigestOf("other")), Verdict::FileChanged);
  EXPECT_FALSE(SignDigest(key, digest, "two\nlines").ok());
}

}  // namespace
}  // namespace quillet::minisign
