// Which family a command line or a manifest gives: the algorithm and its
// record, the rules, the order, and whether the seed or the key take part in
// the signatures it makes.

#include "app/family_choice.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/capturing_output.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/reference_digest.h"

namespace quillet::app {
namespace {

using sigio::FamilyKind;
using sigio::SortOrder;

// The standard CRC check input. Every family signs a file holding exactly these nine bytes, so
// each expected signature below is for this text.
constexpr const char* kCheckText = "123456789";

// The CRC check values of "123456789" (CRC-16/SAS seeded with 11FF) and its
// digests, computed here.
const std::string kCrc32 = "CBF43926";
const std::string kSasSeeded = "0000C961";
// Computed with libgcrypt at run time, independently of the family under test.
std::string Sha256() {
  return testing::OneShotHex(GCRY_MD_SHA256, kCheckText);
}
// Builds HMAC-SHA256 from its definition, with 64 as SHA-256's block size. A match shows that the
// family keys files with the given secret.
std::string HmacSha256(std::string_view key) {
  return testing::DefinitionHmacHex(GCRY_MD_SHA256, 64, key, kCheckText);
}

// The sign command with --crc, --hash, --hashSecret and --sasSeed as given
// ("none" is what the parser leaves for an option not given).
cli::SignCmd Sign(std::string crc, std::string hash = "none", std::string secret = "",
                  std::string seed = "") {
  // Only these four options are set. Every other SignCmd field keeps its default.
  cli::SignCmd sign;
  sign.CRC = std::move(crc);
  sign.HASH = std::move(hash);
  sign.HashSecret = std::move(secret);
  sign.SasSeed = std::move(seed);
  return sign;
}

// Which family the rules belong to.
FamilyKind RulesKind(const family::Rules& rules) {
  // Compares every CRC rule, folderSignatures included, because a CRC family has one fixed rule
  // set.
  const bool crc = rules.fileFailure == family::kCrcRules.fileFailure &&
                   rules.subdirFailure == family::kCrcRules.subdirFailure &&
                   rules.signedLine == family::kCrcRules.signedLine &&
                   rules.folderSignatures == family::kCrcRules.folderSignatures &&
                   rules.nameMismatchLine == family::kCrcRules.nameMismatchLine;
  // Folder signatures depend on the key for a hash (see ExpectFamily).
  const bool hash = rules.fileFailure == family::kHashRules.fileFailure &&
                    rules.subdirFailure == family::kHashRules.subdirFailure &&
                    rules.signedLine == family::kHashRules.signedLine &&
                    rules.nameMismatchLine == family::kHashRules.nameMismatchLine;
  // Rules matching both sets or neither set fail here. After that, neither reads as Hash and both
  // read as Crc.
  EXPECT_NE(crc, hash) << "the rules are neither the CRC nor the hash family's";
  return crc ? FamilyKind::Crc : FamilyKind::Hash;
}

// What a chosen family must be.
struct Want {
  // kind is checked through the rules. algorithm, usedSecret and sasSeed are checked through the
  // algorithm record, and order through family.order().
  FamilyKind kind;
  std::string algorithm;
  bool usedSecret;
  std::string sasSeed;
  SortOrder order;
  // The signature of "123456789", or the error that stops signing.
  std::string signature;
  // When set, CanSign must fail with exactly this message and signature is ignored. When empty,
  // signing must succeed.
  std::optional<std::string> cannotSign;
};

void ExpectFamily(family::Family& family, const Want& want) {
  EXPECT_EQ(RulesKind(family.rules()), want.kind);
  // A hash with a key has its folder signatures compared too.
  if (want.kind == FamilyKind::Hash) {
    // A hash family expects Compare when usedSecret is true and Skip when it is false. For a CRC
    // family, RulesKind already checked folder signatures.
    EXPECT_EQ(family.rules().folderSignatures, want.usedSecret
                                                   ? family::Rules::FolderSignatures::Compare
                                                   : family::Rules::FolderSignatures::Skip);
  }
  EXPECT_EQ(family.order(), want.order);
  // The name "ref" must come back unchanged. The type must be FamilyKindText of the wanted kind,
  // so the record and the rules must agree on the family.
  const sigio::Algorithm record = family.AlgorithmRecord("ref");
  EXPECT_EQ(record,
            (sigio::Algorithm{"ref", want.algorithm, std::string(sigio::FamilyKindText(want.kind)),
                              want.usedSecret, want.sasSeed}));

  const MaybeError cannot = family.CanSign();
  // Compares only the messages, as optionals. A case expecting no error fails if CanSign reports
  // one, and the reverse also fails.
  EXPECT_EQ(cannot ? std::optional(cannot->message) : std::nullopt, want.cannotSign);
  if (cannot) return;
  // Collects anything signing prints. Signing the check file successfully must print nothing.
  testing::CapturingOutput lines;
  const family::FileSignature sig = family.SignFile("/check", lines);
  ASSERT_FALSE(sig.error) << sig.error->message;
  // An exact comparison, so letter case matters: the ZIR cases expect the digest in upper case.
  EXPECT_EQ(sig.text, want.signature);
  EXPECT_TRUE(lines.lines.empty());
}

TEST(FamilyForSigning, TheCommandLineNamesTheFamilyItsSeedAndItsKey) {
  struct Case {
    const char* name;
    cli::SignCmd sign;
    SortOrder order;
    Want want;
  };
  // The choice follows the exact option text. "none" for both options gives a CRC family named
  // "none", an empty --crc gives a hash family named "none", and a lower-case CRC name is kept as
  // given but cannot sign.
  const std::vector<Case> cases = {
      {"--crc",
       Sign("CRC-32"),
       SortOrder::Default,
       {FamilyKind::Crc, "CRC-32", false, "", SortOrder::Default, kCrc32, {}}},
      {"--crc in the ZIR order",
       Sign("CRC-32"),
       SortOrder::Zir,
       {FamilyKind::Crc, "CRC-32", false, "", SortOrder::Zir, kCrc32, {}}},
      {"the SAS seed is used and recorded",
       Sign("CRC-16/SAS", "none", "", "11FF"),
       SortOrder::Default,
       {FamilyKind::Crc, "CRC-16/SAS", false, "11FF", SortOrder::Default, kSasSeeded, {}}},
      {"a seed is recorded only for the SAS CRC",
       Sign("CRC-32", "none", "", "11FF"),
       SortOrder::Default,
       {FamilyKind::Crc, "CRC-32", false, "", SortOrder::Default, kCrc32, {}}},
      {"--hash wins over --crc",
       Sign("CRC-32", "SHA256"),
       SortOrder::Default,
       {FamilyKind::Hash, "SHA256", false, "", SortOrder::Default, Sha256(), {}}},
      {"--hashSecret keys the files",
       Sign("none", "SHA256", "k3y"),
       SortOrder::Default,
       {FamilyKind::Hash, "SHA256", true, "", SortOrder::Default, HmacSha256("k3y"), {}}},
      {"the ZIR order signs files unkeyed in upper case",
       Sign("none", "SHA256", "k3y"),
       SortOrder::Zir,
       {FamilyKind::Hash, "SHA256", true, "", SortOrder::Zir, testing::Upper(Sha256()), {}}},
      {"neither option: the CRC \"none\"",
       Sign("none"),
       SortOrder::Default,
       {FamilyKind::Crc, "none", false, "", SortOrder::Default, "",
        "could not find crc algorithm"}},
      {"an empty --crc: the hash \"none\"",
       Sign(""),
       SortOrder::Default,
       {FamilyKind::Hash, "none", false, "", SortOrder::Default, "",
        "could not find hash algorithm none"}},
      {"a CRC name is exact",
       Sign("crc-32"),
       SortOrder::Default,
       {FamilyKind::Crc, "crc-32", false, "", SortOrder::Default, "",
        "could not find crc algorithm"}},
  };
  // The fake file system lets SignFile read the check text without touching the disk.
  testing::FakeFileSystem fs;
  fs.AddFile("/check", testing::Content(kCheckText));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case here must yield a family, even when its name cannot sign. That failure shows only
    // through CanSign.
    const std::unique_ptr<family::Family> family = FamilyForSigning(c.sign, c.order, fs);
    ASSERT_NE(family, nullptr);
    ExpectFamily(*family, c.want);
  }
}

// Unlike signing, a manifest can yield no family at all. The key comes only from the secret
// argument, never from the record.
TEST(FamilyForManifest, TheAlgorithmRecordNamesTheFamilyAndTheKeyComesFromTheCommandLine) {
  struct Case {
    const char* name;
    sigio::Algorithm algorithm;
    std::string sort;
    std::string secret;
    std::optional<Want> want;  // none: no family
  };
  // The record's type must be exactly "CRC" or "HASH". The sort text selects ZIR only when it is
  // exactly "ZIR", and anything else gives the default order. A record marked UsedSecret with no
  // secret given yields an unkeyed family whose record says false.
  const std::vector<Case> cases = {
      {"a CRC with its recorded seed",
       {"r", "CRC-16/SAS", "CRC", false, "11FF"},
       "ZIR",
       "k3y",
       Want{FamilyKind::Crc, "CRC-16/SAS", false, "11FF", SortOrder::Zir, kSasSeeded, {}}},
      {"a hash keyed with the given secret",
       {"r", "SHA256", "HASH", true, ""},
       "Quillet",
       "k3y",
       Want{FamilyKind::Hash, "SHA256", true, "", SortOrder::Default, HmacSha256("k3y"), {}}},
      // The record's UsedSecret does not decide: the secret given does.
      {"a keyed manifest without the secret",
       {"r", "SHA256", "HASH", true, ""},
       "Quillet",
       "",
       Want{FamilyKind::Hash, "SHA256", false, "", SortOrder::Default, Sha256(), {}}},
      {"the ZIR order: files unkeyed",
       {"r", "SHA256", "HASH", true, ""},
       "ZIR",
       "k3y",
       Want{FamilyKind::Hash, "SHA256", true, "", SortOrder::Zir, testing::Upper(Sha256()), {}}},
      {"the order's name is exact",
       {"r", "CRC-32", "CRC", false, ""},
       "zir",
       "",
       Want{FamilyKind::Crc, "CRC-32", false, "", SortOrder::Default, kCrc32, {}}},
      {"an unknown CRC name still gives a CRC family",
       {"r", "CRC-99", "CRC", false, ""},
       "Quillet",
       "",
       Want{FamilyKind::Crc, "CRC-99", false, "", SortOrder::Default, "",
            "could not find crc algorithm"}},
      {"a lower-case type", {"r", "CRC-32", "crc", false, ""}, "Quillet", "", std::nullopt},
      {"an empty type", {"r", "SHA256", "", false, ""}, "Quillet", "", std::nullopt},
      {"an algorithm name as type",
       {"r", "SHA256", "SHA256", false, ""},
       "Quillet",
       "",
       std::nullopt},
  };
  testing::FakeFileSystem fs;
  fs.AddFile("/check", testing::Content(kCheckText));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the algorithm and the sort are set. The rest of SignInfo keeps its defaults.
    sigio::SignInfo manifest;
    manifest.Algorithm = c.algorithm;
    manifest.Sort = c.sort;
    const std::unique_ptr<family::Family> family = FamilyForManifest(manifest, c.secret, fs);
    // A type that is not exact yields null here. An unknown CRC name, by contrast, still yields a
    // family, which then fails in CanSign.
    if (!c.want) {
      EXPECT_EQ(family, nullptr);
      continue;
    }
    ASSERT_NE(family, nullptr);
    ExpectFamily(*family, *c.want);
  }
}

}  // namespace
}  // namespace quillet::app
