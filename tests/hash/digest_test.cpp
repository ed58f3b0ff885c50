/*
 * Tests the digest entry points against published vectors, a byte-for-byte HMAC definition and
 * one-shot digests. The entry points are GetHashAlg's streaming objects, CalcHashBytes on strings,
 * CalcHash on files and CalcHash over a HashObjectPool. Files come from a real temporary
 * directory, from an in-memory FakeFileSystem, or from a PacedFileSystem that hands out content in
 * chosen read sizes. The tests pin down output conventions: lower-case hex for file signatures in
 * the default order, upper case for byte sequences and for the ZIR order, and empty text with zero
 * bytes whenever an error is set. Error cases also fix which read failures are fatal and the exact
 * message for an unknown algorithm name.
 */
#include "hash/digest.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hash/published_vectors.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/paced_file.h"
#include "support/reference_digest.h"
#include "support/temp_dir.h"

namespace quillet::hash {
namespace {

using testing::Content;
using testing::DefinitionHmacHex;
using testing::EndOfFile;
using testing::FailingOpen;
using testing::FailingRead;
using testing::FakeFileSystem;
using testing::kPlainVectors;
using testing::OneShotHex;
using testing::PacedFileSystem;
using testing::PlainVector;
using testing::ReadFailure;
using testing::TempDir;
using testing::Upper;

// 1 << 20 is 1048576. The size tests and failure cases treat this as the size of one read request,
// so content lengths near it and near its multiples exercise the boundary between reads.
constexpr std::size_t kMiB = 1 << 20;

// Sum finishes the object and is rendered as lower-case hex, the form in which the published
// vectors are written.
std::string Hex(HashObject& h) {
  return testing::HexLower(h.Sum());
}

// The span only views the string's bytes as unsigned, so the bytes must outlive the Write call. An
// empty view feeds zero bytes.
void Feed(HashObject& h, std::string_view bytes) {
  h.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Content that differs from byte to byte and from block to block.
std::string Pattern(std::size_t size) {
  // Example values: index 0 gives 7, index 1 gives 38, and index 251 gives (7781 + 1 + 7) % 256 =
  // 109. The i / 251 term shifts the otherwise 256-periodic sequence.
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + i / 251 + 7) % 256);
  return s;
}

// blockSize is the HMAC block length the definition check pads keys to. For SHA-3 it is the sponge
// rate, which is why it shrinks as the output grows.
struct Named {
  const char* name;
  int algo;
  std::size_t blockSize;
};

// Built once on first call as a function-local static, so the returned reference stays valid for
// every test.
const std::vector<Named>& AllTwelve() {
  static const std::vector<Named> all = {
      {"MD5", GCRY_MD_MD5, 64},
      {"SHA1", GCRY_MD_SHA1, 64},
      {"SHA224", GCRY_MD_SHA224, 64},
      {"SHA256", GCRY_MD_SHA256, 64},
      {"SHA384", GCRY_MD_SHA384, 128},
      {"SHA512", GCRY_MD_SHA512, 128},
      {"SHA512-224", GCRY_MD_SHA512_224, 128},
      {"SHA512-256", GCRY_MD_SHA512_256, 128},
      {"SHA3-224", GCRY_MD_SHA3_224, 144},
      {"SHA3-256", GCRY_MD_SHA3_256, 136},
      {"SHA3-384", GCRY_MD_SHA3_384, 104},
      {"SHA3-512", GCRY_MD_SHA3_512, 72},
  };
  return all;
}

// The cut runs from 0 to the full length inclusive, so a message of 3 bytes is tried 4 ways,
// including an empty first piece and an empty second piece.
TEST(GetHashAlg, PlainDigestsMatchPublishedVectorsFedInAnyPieces) {
  for (const PlainVector& v : kPlainVectors) {
    SCOPED_TRACE(std::string(v.name) + " \"" + v.message + "\"");
    const std::string message = v.message;
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
      // An empty key selects the plain digest rather than HMAC.
      auto h = GetHashAlg(v.name, "");
      ASSERT_NE(h, nullptr);
      Feed(*h, std::string_view(message).substr(0, cut));
      Feed(*h, std::string_view(message).substr(cut));
      EXPECT_EQ(Hex(*h), v.digest);
    }
  }
}

TEST(CalcHashBytes, PlainIsUpperCaseAndCountsTheBytes) {
  for (const PlainVector& v : kPlainVectors) {
    SCOPED_TRACE(std::string(v.name) + " \"" + v.message + "\"");
    // CalcHashBytes reports its text in upper case. Its byte count is the message length, measured
    // here with strlen.
    family::FileSignature sig = CalcHashBytes(v.name, "", v.message);
    ASSERT_FALSE(sig.error);
    EXPECT_EQ(sig.text, Upper(v.digest));
    EXPECT_EQ(sig.bytes, static_cast<std::int64_t>(std::strlen(v.message)));
  }
}

// Published HMAC vectors: RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-2), test
// cases 1, 2 and 6 (case 6 keys with more bytes than the block size).
struct HmacVector {
  const char* name;
  std::string key;
  std::string message;
  const char* mac;
};

// These messages are shared by several digests' vectors, so each is defined once.
const std::string kHiThere = "Hi There";
const std::string kJefeData = "what do ya want for nothing?";
const std::string kLargeKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";

// The expected MACs are lower-case hex. The streaming check compares them directly, while the
// other checks compare the Upper form where the entry point writes upper case.
const std::vector<HmacVector>& HmacVectors() {
  static const std::vector<HmacVector> v = {
      {"MD5", std::string(16, '\x0b'), kHiThere, "9294727a3638bb1c13f48ef8158bfc9d"},
      {"MD5", "Jefe", kJefeData, "750c783e6ab0b503eaa86e310a5db738"},
      {"MD5", std::string(80, '\xaa'), kLargeKeyData, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"SHA1", std::string(20, '\x0b'), kHiThere, "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"SHA1", "Jefe", kJefeData, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"SHA1", std::string(80, '\xaa'), kLargeKeyData, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"SHA224", std::string(20, '\x0b'), kHiThere,
       "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
      {"SHA224", "Jefe", kJefeData, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
      {"SHA224", std::string(131, '\xaa'), kLargeKeyData,
       "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
      {"SHA256", std::string(20, '\x0b'), kHiThere,
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"SHA256", "Jefe", kJefeData,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"SHA256", std::string(131, '\xaa'), kLargeKeyData,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"SHA384", std::string(20, '\x0b'), kHiThere,
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59c"
       "faea9ea9076ede7f4af152e8b2fa9cb6"},
      {"SHA384", "Jefe", kJefeData,
       "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
       "8e2240ca5e69e2c78b3239ecfab21649"},
      {"SHA384", std::string(131, '\xaa'), kLargeKeyData,
       "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c6"
       "0c2ef6ab4030fe8296248df163f44952"},
      {"SHA512", std::string(20, '\x0b'), kHiThere,
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
       "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"SHA512", "Jefe", kJefeData,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
       "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      {"SHA512", std::string(131, '\xaa'), kLargeKeyData,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
       "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
  };
  return v;
}

// Each vector goes through three paths: a streaming object fed in two halves, CalcHashBytes (upper
// case), and CalcHash on an in-memory file in the default order (lower case).
TEST(Hmac, MatchesPublishedVectorsThroughEveryEntryPoint) {
  for (const HmacVector& v : HmacVectors()) {
    SCOPED_TRACE(std::string(v.name) + " key of " + std::to_string(v.key.size()) + " bytes");
    auto h = GetHashAlg(v.name, v.key);
    ASSERT_NE(h, nullptr);
    // For "Hi There" (8 bytes) the split is 4 and 4. For the 28-byte Jefe message it is 14 and 14.
    const std::size_t half = v.message.size() / 2;
    Feed(*h, std::string_view(v.message).substr(0, half));
    Feed(*h, std::string_view(v.message).substr(half));
    EXPECT_EQ(Hex(*h), v.mac);

    EXPECT_EQ(CalcHashBytes(v.name, v.key, v.message).text, Upper(v.mac));

    FakeFileSystem fs;
    fs.AddFile("/m", Content(v.message));
    family::FileSignature file = CalcHash(v.name, v.key, "/m", sigio::SortOrder::Default, fs);
    ASSERT_FALSE(file.error);
    EXPECT_EQ(file.text, v.mac);
  }
}

// For the digests without an RFC vector set (SHA-512/t, SHA-3) and around the
// block-size boundary, check against the HMAC definition with each digest's
// block size (the sponge rate for SHA-3). Keys are used byte for byte:
// blanks and NUL bytes are part of the key.
TEST(Hmac, FollowsTheDefinitionForEveryDigestAndKeyLength) {
  // At 300 bytes the message is longer than every block size in the table (the largest is 144), so
  // the keyed digest spans several blocks.
  const std::string message = Pattern(300);
  for (const Named& n : AllTwelve()) {
    // The keys cover short keys, keys with spaces and an embedded NUL, exactly one block, one byte
    // over a block, and several blocks plus 5. For SHA256 the last key is 3 × 64 + 5 = 197 bytes.
    const std::vector<std::string> keys = {
        "k",
        " Jefe ",
        std::string("Je\0fe", 5),
        std::string(n.blockSize, 'K'),
        std::string(n.blockSize + 1, 'K'),
        Pattern(3 * n.blockSize + 5),
    };
    for (const std::string& key : keys) {
      SCOPED_TRACE(std::string(n.name) + " key of " + std::to_string(key.size()) + " bytes");
      const std::string expected = DefinitionHmacHex(n.algo, n.blockSize, key, message);
      EXPECT_EQ(CalcHashBytes(n.name, key, message).text, Upper(expected));
      // An empty message under the same key must also match the definition.
      EXPECT_EQ(CalcHashBytes(n.name, key, "").text,
                Upper(DefinitionHmacHex(n.algo, n.blockSize, key, "")));
    }
    // A key one byte longer than the block is hashed first, so it differs
    // from the same key cut to the block size.
    EXPECT_NE(CalcHashBytes(n.name, std::string(n.blockSize + 1, 'K'), message).text,
              CalcHashBytes(n.name, std::string(n.blockSize, 'K'), message).text);
  }
}

TEST(CalcHash, SecretAndCaseFollowTheSortOrder) {
  // RFC 4231 test case 2 for SHA-256.
  const std::string mac = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
  const std::string plain = OneShotHex(GCRY_MD_SHA256, kJefeData);
  struct Case {
    const char* sortType;
    const char* secret;
    std::string expected;
  };
  // Only the exact string "ZIR" turns on upper-case output, and with it the secret is ignored: ZIR
  // with "Jefe" still gives the plain digest. The strings "zir", "" and "ZIR " behave like the
  // default order and give the keyed lower-case MAC.
  const std::vector<Case> cases = {
      {"Quillet", "", plain},        {"Quillet", "Jefe", mac}, {"ZIR", "", Upper(plain)},
      {"ZIR", "Jefe", Upper(plain)}, {"zir", "Jefe", mac},     {"", "Jefe", mac},
      {"ZIR ", "Jefe", mac},
  };
  FakeFileSystem fs;
  fs.AddFile("/m", Content(kJefeData));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("order \"") + c.sortType + "\" secret \"" + c.secret + "\"");
    family::FileSignature sig =
        CalcHash("SHA256", c.secret, "/m", sigio::SortOrderOf(c.sortType), fs);
    ASSERT_FALSE(sig.error);
    EXPECT_EQ(sig.text, c.expected);
    // The byte count is the file length whatever the order or key.
    EXPECT_EQ(sig.bytes, static_cast<std::int64_t>(kJefeData.size()));
  }
  // Byte sequences are keyed and upper case whatever the order.
  EXPECT_EQ(CalcHashBytes("SHA256", "Jefe", kJefeData).text, Upper(mac));
}

TEST(CalcHash, EmptyFileGivesTheDigestOfEmptyInput) {
  TempDir dir;
  const std::string path = dir.WriteFile("empty", "");
  // This overload takes no file-system argument and reads the real file written to the temporary
  // directory.
  family::FileSignature quillet = CalcHash("MD5", "", path, sigio::SortOrder::Default);
  ASSERT_FALSE(quillet.error);
  EXPECT_EQ(quillet.text, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(quillet.bytes, 0);
  family::FileSignature zir = CalcHash("MD5", "", path, sigio::SortOrder::Zir);
  ASSERT_FALSE(zir.error);
  EXPECT_EQ(zir.text, "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(zir.bytes, 0);
}

TEST(CalcHash, FilesAroundTheReadSizeAreDigestedWhole) {
  TempDir dir;
  // The sizes are one byte short of a read, exactly one read, one byte over, and two full reads
  // plus 3 bytes. Each must equal the digest of the whole content.
  for (std::size_t size : {kMiB - 1, kMiB, kMiB + 1, 2 * kMiB + 3}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string content = Pattern(size);
    // Each size gets its own file name so earlier files are not overwritten while the loop runs.
    const std::string name = std::string("f").append(std::to_string(size));
    const std::string path = dir.WriteFile(name, content);
    family::FileSignature plain = CalcHash("SHA256", "", path, sigio::SortOrder::Default);
    ASSERT_FALSE(plain.error);
    EXPECT_EQ(plain.text, OneShotHex(GCRY_MD_SHA256, content));
    EXPECT_EQ(plain.bytes, static_cast<std::int64_t>(size));

    family::FileSignature keyed = CalcHash("SHA3-512", "secret", path, sigio::SortOrder::Default);
    ASSERT_FALSE(keyed.error);
    // SHA3-512 is keyed with its 72-byte rate as the HMAC block, checked against the definition
    // over the whole file.
    EXPECT_EQ(keyed.text, DefinitionHmacHex(GCRY_MD_SHA3_512, 72, "secret", content));
    EXPECT_EQ(keyed.bytes, static_cast<std::int64_t>(size));
  }
}

TEST(CalcHash, ShortAndEmptyReadsDoNotChangeTheResult) {
  const std::string content = Pattern(5000);
  // The pieces are read sizes the paced reader hands out in turn. The patterns include zero-byte
  // reads before progress and a single piece of 1000000 that is larger than the 5000-byte content.
  const std::vector<std::vector<std::size_t>> patterns = {{1}, {7, 0, 13}, {0, 0, 4096}, {1000000}};
  for (const auto& steps : patterns) {
    SCOPED_TRACE("first step " + std::to_string(steps[0]) + " of " + std::to_string(steps.size()));
    // A few bytes at a time, now and then nothing at all, and the end of the
    // file together with the last bytes.
    PacedFileSystem fs;
    fs.content = content;
    fs.pieces = steps;
    // End of file is reported together with the final bytes, so the digest must keep the data from
    // a read that also signals the end.
    fs.endOfFile = EndOfFile::WithTheLastBytes;
    family::FileSignature sig = CalcHash("SHA1", "k", "/any", sigio::SortOrder::Default, fs);
    ASSERT_FALSE(sig.error);
    EXPECT_EQ(sig.text, DefinitionHmacHex(GCRY_MD_SHA1, 64, "k", content));
    EXPECT_EQ(sig.bytes, 5000);
  }
}

TEST(CalcHash, AReaderThatNeverProgressesIsAnErrorNotAHang) {
  PacedFileSystem fs;
  fs.content = "abc";
  // With stuckAt 0 the reader never advances past offset 0. CalcHash has to give up with a
  // non-fatal error that names the path, rather than loop.
  fs.stuckAt = 0;
  family::FileSignature sig = CalcHash("MD5", "", "/stuck", sigio::SortOrder::Default, fs);
  ASSERT_TRUE(sig.error);
  EXPECT_FALSE(sig.error->IsFatal());
  EXPECT_NE(sig.error->message.find("/stuck"), std::string::npos);
  EXPECT_EQ(sig.text, "");
  EXPECT_EQ(sig.bytes, 0);
}

// The rule these cases fix: a failed read that returned no data is a non-fatal error, while a
// failed read that also returned data is fatal. A failed open is non-fatal.
TEST(CalcHash, OpenAndReadFailures) {
  struct Case {
    const char* label;
    FakeFileSystem::File file;
    bool fatal;
    std::string message;
  };
  // At kMiB + 100 bytes the content is larger than one read request, so a second read exists to
  // fail.
  const std::string content = Pattern(kMiB + 100);
  const std::vector<Case> cases = {
      {"cannot open", FailingOpen("open /f: permission denied"), false,
       "open /f: permission denied"},
      {"first read fails without data",
       FailingRead("abc", 0, ReadFailure::WithoutData, "read /f: input/output error"), false,
       "read /f: input/output error"},
      {"first read fails with data",
       FailingRead("abcdef", 3, ReadFailure::WithData, "read /f: EIO"), true, "read /f: EIO"},
      // One full request went into the digest; the next fails with nothing.
      {"second read fails without data",
       FailingRead(content, kMiB, ReadFailure::WithoutData, "read /f: EIO"), false, "read /f: EIO"},
      {"second read fails with data",
       FailingRead(content, kMiB + 50, ReadFailure::WithData, "read /f: EIO"), true,
       "read /f: EIO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fs;
    fs.AddFile("/f", c.file);
    family::FileSignature sig = CalcHash("SHA256", "s", "/f", sigio::SortOrder::Default, fs);
    // Any error leaves the text empty and the byte count at zero, even after a full request was
    // already digested.
    ASSERT_TRUE(sig.error);
    EXPECT_EQ(sig.error->IsFatal(), c.fatal);
    EXPECT_EQ(sig.error->message, c.message);
    EXPECT_EQ(sig.text, "");
    EXPECT_EQ(sig.bytes, 0);
  }

  // A missing file on disk: the open error, and no stop.
  TempDir dir;
  // The path-join result is used both as the file argument and to check that the open error
  // mentions the missing path.
  family::FileSignature missing = CalcHash("MD5", "", dir / "missing", sigio::SortOrder::Zir);
  ASSERT_TRUE(missing.error);
  EXPECT_FALSE(missing.error->IsFatal());
  EXPECT_NE(missing.error->message.find(dir / "missing"), std::string::npos);
  EXPECT_EQ(missing.text, "");
  EXPECT_EQ(missing.bytes, 0);
}

// SHA-512/224 and SHA-512/256 must match their own one-shot digests. They must not equal a prefix
// of the SHA-512 hex, which shows they are not plain truncations.
TEST(Digest, Sha512TruncatedVariantsHaveTheirOwnInitialValues) {
  const std::string content = "The quick brown fox jumps over the lazy dog";
  FakeFileSystem fs;
  fs.AddFile("/f", Content(content));
  const std::string full = CalcHash("SHA512", "", "/f", sigio::SortOrder::Default, fs).text;
  struct Case {
    const char* name;
    int algo;
    std::size_t length;
  };
  for (const Case& c :
       {Case{"SHA512-224", GCRY_MD_SHA512_224, 56}, Case{"SHA512-256", GCRY_MD_SHA512_256, 64}}) {
    SCOPED_TRACE(c.name);
    const std::string cut = CalcHash(c.name, "", "/f", sigio::SortOrder::Default, fs).text;
    // Lengths are in hex characters: 56 for 224 bits, 64 for 256 bits.
    EXPECT_EQ(cut.size(), c.length);
    EXPECT_EQ(cut, OneShotHex(c.algo, content));
    EXPECT_NE(cut, full.substr(0, c.length));
  }
}

TEST(Digest, SignatureLengthsAreTwiceTheDigestLengths) {
  // Each length is two hex characters per digest byte, for example 32 bytes of SHA256 give 64. The
  // keyed form must have the same length.
  const std::vector<std::pair<const char*, std::size_t>> lengths = {
      {"MD5", 32},      {"SHA1", 40},     {"SHA224", 56},     {"SHA256", 64},
      {"SHA384", 96},   {"SHA512", 128},  {"SHA512-224", 56}, {"SHA512-256", 64},
      {"SHA3-224", 56}, {"SHA3-256", 64}, {"SHA3-384", 96},   {"SHA3-512", 128},
  };
  for (const auto& [name, length] : lengths) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CalcHashBytes(name, "", "x").text.size(), length);
    EXPECT_EQ(CalcHashBytes(name, "key", "x").text.size(), length);
  }
}

TEST(Digest, NamesOutsideTheTableSelectNothingAndSignNothing) {
  FakeFileSystem fs;
  fs.AddFile("/f", Content("abc"));
  // Names are matched exactly: other case, dashes, slashes, underscores, surrounding spaces, the
  // empty string and prefixes all select nothing.
  const std::vector<std::string> names = {"none",    "md5",     "SHA-256",    "",         "sha256",
                                          "SHA256 ", " SHA256", "SHA512/224", "SHA3_256", "SHA"};
  for (const std::string& name : names) {
    SCOPED_TRACE("\"" + name + "\"");
    EXPECT_EQ(GetHashAlg(name, ""), nullptr);
    EXPECT_EQ(GetHashAlg(name, "secret"), nullptr);
    const std::string message = "could not find hash algorithm " + name;
    EXPECT_EQ(UnknownAlgorithmMessage(name), message);

    // The unknown-name error is the same in both orders and is never fatal.
    for (const char* order : {"Quillet", "ZIR"}) {
      family::FileSignature file = CalcHash(name, "secret", "/f", sigio::SortOrderOf(order), fs);
      ASSERT_TRUE(file.error);
      EXPECT_FALSE(file.error->IsFatal());
      EXPECT_EQ(file.error->message, message);
      EXPECT_EQ(file.text, "");
      EXPECT_EQ(file.bytes, 0);
    }
    // The name is checked before the file is opened.
    EXPECT_EQ(CalcHash(name, "", "/missing", sigio::SortOrder::Default, fs).error->message,
              message);

    // The string entry point reports the same message and the same empty result.
    family::FileSignature bytes = CalcHashBytes(name, "", "abc");
    ASSERT_TRUE(bytes.error);
    EXPECT_EQ(bytes.error->message, message);
    EXPECT_EQ(bytes.text, "");
    EXPECT_EQ(bytes.bytes, 0);
  }
}

}  // namespace
}  // namespace quillet::hash

namespace quillet::hash {
namespace {

// Objects handed out again by a pool (reset in between, from several
// threads too) give exactly what a fresh object gives, keyed or not, after
// files of any size and after a file that could not be read.
TEST(HashObjectPool, ReusedObjectsGiveWhatFreshOnesGive) {
  FakeFileSystem fs;
  // "abc" appears twice, and a missing file sits between the large file and the second "abc". This
  // way a pooled object is reused after a file that could not be read, as well as after an empty
  // file and after one spanning two read requests.
  const std::vector<std::string> contents = {"abc", "", Pattern(kMiB + 3), "abc", Pattern(200)};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    fs.AddFile("/f" + std::to_string(i), Content(contents[i]));
  }
  const std::vector<std::string> files = {"/f0", "/f1", "/f2", "/missing", "/f3", "/f4"};
  for (const Named& n : AllTwelve()) {
    for (const std::string& key : {std::string(), std::string("Jefe"), Pattern(300)}) {
      for (const std::string order : {"Quillet", "ZIR"}) {
        SCOPED_TRACE(std::string(n.name) + " key of " + std::to_string(key.size()) + " bytes, " +
                     order);
        // The ZIR pool is given an empty key because CalcHash in the ZIR order ignores the secret.
        // The reused result must match the unkeyed fresh one.
        HashObjectPool pool(n.name, order == "ZIR" ? std::string_view() : std::string_view(key));
        // A second round makes the pool hand back objects already used and reset in the first
        // round.
        for (int round = 0; round < 2; ++round) {
          for (const std::string& file : files) {
            const family::FileSignature fresh =
                CalcHash(n.name, key, file, sigio::SortOrderOf(order), fs);
            const family::FileSignature reused =
                CalcHash(pool, file, sigio::SortOrderOf(order), fs);
            EXPECT_EQ(reused.text, fresh.text) << file;
            EXPECT_EQ(reused.bytes, fresh.bytes) << file;
            ASSERT_EQ(reused.error.has_value(), fresh.error.has_value()) << file;
            if (fresh.error) {
              EXPECT_EQ(reused.error->message, fresh.error->message);
            }
          }
        }
      }
    }
  }

  // Several threads sharing one keyed pool.
  HashObjectPool shared("SHA256", "Jefe");
  // The expected texts are computed serially before any thread starts, so the threads only read
  // this vector.
  std::vector<std::string> expected;
  for (const std::string& file : files) {
    expected.push_back(CalcHash("SHA256", "Jefe", file, sigio::SortOrder::Default, fs).text);
  }
  std::vector<std::thread> threads;
  // Atomic because all four threads may increment it at the same time.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    // The lambda captures locals by reference. This is sound only because every thread is joined
    // below before those locals go out of scope.
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (CalcHash(shared, files[i], sigio::SortOrder::Default, fs).text != expected[i])
            ++mismatches;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);

  // A name that selects no digest gives the usual error.
  HashObjectPool unknown("SHA-256", "");
  const family::FileSignature none = CalcHash(unknown, "/f0", sigio::SortOrder::Default, fs);
  ASSERT_TRUE(none.error);
  EXPECT_EQ(none.error->message, "could not find hash algorithm SHA-256");
}

}  // namespace
}  // namespace quillet::hash
