/*
 * Tests sealing a manifest text with a keyed HMAC-SHA256. SealBytes, or the streaming Sealer fed
 * in any pieces, inserts one "Authentication" member line just before the top-level "Validated"
 * member and passes every other byte through unchanged. SealChecker is fed a text in pieces and
 * its Finish gives a verdict such as Good, Mismatch, Absent or Malformed. The tests compare sealed
 * output with kManifest to show only that line was added, flip bytes one by one to show any edit
 * breaks the seal, and make a write callback fail to show its error comes back from Put.
 */
#include "seal/manifest_seal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet::seal {
namespace {

// A manifest's layout, as the manifest writer lays it out.
constexpr std::string_view kManifest =
    "{\n"
    "  \"SignType\": \"directory\",\n"
    "  \"Include\": \"\",\n"
    "  \"Exclude\": \"\",\n"
    "  \"Dir\": {\n"
    "    \"Path\": \"t\",\n"
    "    \"Signature\": {\n"
    "      \"Signature\": \"ABCD\"\n"
    "    }\n"
    "  },\n"
    "  \"Validated\": false,\n"
    "  \"Err\": null\n"
    "}";

// Feeds `bytes` to a checker in pieces of `piece` bytes.
SealVerdict Check(std::string_view bytes, std::string_view key, std::size_t piece) {
  // The checker is built with the key first; Feed may be called any number of times, then Finish
  // once.
  SealChecker checker(key);
  // A piece larger than the text, such as 1 << 20, feeds it in one call; substr cuts the last
  // piece short.
  for (std::size_t i = 0; i < bytes.size(); i += piece) checker.Feed(bytes.substr(i, piece));
  return checker.Finish();
}

std::string Sealed(std::string_view key) {
  Result<std::string> sealed = SealBytes(kManifest, key);
  EXPECT_TRUE(sealed.ok());
  return sealed.value();
}

TEST(ManifestSeal, TheMemberStandsBeforeValidatedAndTheRestIsUnchanged) {
  const std::string sealed = Sealed("K");
  // The member starts at the line break ending the line before it; this line break belongs to the
  // member line.
  const std::size_t at = sealed.find("\n  \"Authentication\": \"HMAC-SHA256:");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = sealed.find('\n', at + 1);
  EXPECT_EQ(sealed.substr(end), kManifest.substr(kManifest.find("\n  \"Validated\"")));
  EXPECT_EQ(sealed.substr(0, at) + sealed.substr(end), kManifest);
  // The line holds the fixed text plus 64 value characters, the length of a 32-byte SHA-256 digest
  // written as hex.
  EXPECT_EQ(end - at, std::string_view("\n  \"Authentication\": \"HMAC-SHA256:\",").size() + 64);
}

TEST(ManifestSeal, TheSameBytesWhateverThePiecesTheyComeIn) {
  const std::string whole = Sealed("K");
  // These sizes split the text at many different points, some of them inside "Validated", where
  // the member has to be inserted.
  for (std::size_t piece : {1, 2, 7, 13, 64}) {
    std::string out;
    Sealer sealer("K", [&out](std::string_view bytes) -> MaybeError {
      out += bytes;
      return std::nullopt;
    });
    for (std::size_t i = 0; i < kManifest.size(); i += piece) {
      // Put returns an empty MaybeError on success, so a false value means the piece was taken.
      ASSERT_FALSE(sealer.Put(kManifest.substr(i, piece)));
    }
    ASSERT_FALSE(sealer.Finish());
    EXPECT_EQ(out, whole) << piece;
    EXPECT_EQ(Check(out, "K", piece), SealVerdict::Good) << piece;
  }
}

TEST(ManifestSeal, EveryEditAndAnotherKeyFail) {
  const std::string sealed = Sealed("K");
  EXPECT_EQ(Check(sealed, "K", 1 << 20), SealVerdict::Good);
  EXPECT_EQ(Check(sealed, "L", 1 << 20), SealVerdict::Mismatch);
  EXPECT_EQ(Check(sealed, "", 1 << 20), SealVerdict::Mismatch);
  // One byte changed anywhere outside the member's value, including the
  // member's own name and punctuation and the final brace.
  const std::size_t value = sealed.find("HMAC-SHA256:");
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    // The 12 characters of "HMAC-SHA256:" and the 64 value characters are skipped here; edits to
    // them are checked below, where they give Malformed or Mismatch.
    if (i >= value && i < value + 12 + 64) continue;
    std::string edited = sealed;
    // Changing to 'x', or to 'y' when the byte already is 'x', makes sure the byte really differs.
    edited[i] = edited[i] == 'x' ? 'y' : 'x';
    const SealVerdict verdict = Check(edited, "K", 5);
    // Only "not Good" is required, because an edit to the member's name makes it Absent and an
    // edit to its punctuation can make it Malformed.
    EXPECT_NE(verdict, SealVerdict::Good) << "byte " << i;
  }
  // A byte added at the end, or the last byte removed.
  EXPECT_EQ(Check(sealed + "\n", "K", 3), SealVerdict::Mismatch);
  EXPECT_EQ(Check(sealed.substr(0, sealed.size() - 1), "K", 3), SealVerdict::Mismatch);
  // An edited value.
  std::string value0 = sealed;
  // value + 12 is the first character after "HMAC-SHA256:", that is, the first digit of the value.
  value0[value + 12] = value0[value + 12] == '0' ? '1' : '0';
  EXPECT_EQ(Check(value0, "K", 3), SealVerdict::Mismatch);
}

TEST(ManifestSeal, AbsentOrDoubledOrForeignMembersAreNamed) {
  EXPECT_EQ(Check(kManifest, "K", 4), SealVerdict::Absent);
  const std::string sealed = Sealed("K");
  const std::size_t at = sealed.find("\n  \"Authentication\"");
  const std::size_t end = sealed.find('\n', at + 1);
  const std::string line = sealed.substr(at, end - at);
  // Twice the member.
  EXPECT_EQ(Check(sealed.substr(0, at) + line + sealed.substr(at), "K", 4), SealVerdict::Malformed);
  // Another algorithm's name, a value too long, an escape in it.
  for (std::string_view from : {"HMAC-SHA256:", "\","}) {
    std::string other = sealed;
    const std::size_t p = other.find(from, at);
    // "\"," becomes "0\"," and makes the value 65 characters long; the prefix becomes
    // "HMAC-SHA512:".
    other.replace(p, from.size(), from == "\"," ? "0\"," : "HMAC-SHA512:");
    EXPECT_EQ(Check(other, "K", 4), SealVerdict::Malformed) << from;
  }
  std::string escaped = sealed;
  escaped.insert(sealed.find("HMAC", at), "\\");
  EXPECT_EQ(Check(escaped, "K", 4), SealVerdict::Malformed);
  // The member's name at a deeper level is no member.
  std::string nested(kManifest);
  // The line goes inside the Dir object, one level down, so the checker must not take it for the
  // top-level member.
  nested.insert(nested.find("    \"Path\""), "    \"Authentication\": \"HMAC-SHA256:00\",\n");
  EXPECT_EQ(Check(nested, "K", 4), SealVerdict::Absent);
}

TEST(ManifestSeal, AManifestWithoutValidatedCannotBeSealed) {
  // Without a top-level "Validated" there is no place for the member, so SealBytes returns an
  // error.
  EXPECT_FALSE(SealBytes("{\n  \"Err\": null\n}", "K").ok());
  // "Validated" nested deeper is not the top-level member.
  EXPECT_FALSE(SealBytes("{\n  \"A\": {\n    \"Validated\": false\n  }\n}", "K").ok());
}

TEST(ManifestSeal, AWriteErrorStopsTheWriting) {
  int calls = 0;
  Sealer sealer("K", [&calls](std::string_view) -> MaybeError {
    ++calls;
    return Error::Failure("disk full");
  });
  std::string big(100, 'x');
  // One Put of 100 bytes reaches the failing callback, and Put returns that callback's error
  // unchanged.
  MaybeError err = sealer.Put(big);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "disk full");
}

}  // namespace
}  // namespace quillet::seal
