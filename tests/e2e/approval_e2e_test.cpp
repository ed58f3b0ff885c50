// A manifest's authenticity: approval by a minisign key pair, checked both
// ways with the minisign program, and a keyed manifest authenticated as a
// whole, so that an edit anywhere in it fails keyed validation.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

// Tail of the stop message for a keyed manifest whose whole-manifest authentication fails. The
// keyed tests match on it rather than on the full sentence, so one constant covers both an edited
// manifest and a wrong key.
constexpr std::string_view kAltered =
    "was altered or made with another key: its authentication does not match the key given.";

// Fixture that seeds a small tree under scratch/tree: two lists at the top and a script one folder
// down. Signing it therefore covers both plain files and a subfolder.
class Approval : public EndToEnd {
 protected:
  void SetUp() override {
    WriteOver(scratch / "tree/allow.list", "alice\nbob\n");
    WriteOver(scratch / "tree/deny.list", "mallory\n");
    WriteOver(scratch / "tree/sub/tool.sh", "echo hi\n");
  }

  // Runs a shell command in the scratch folder; its exit status.
  int Shell(const std::string& command) const {
    // Runs from the scratch folder, so relative names such as k.key, k.pub and manifest.txt
    // resolve there. Both output streams are discarded, so only the exit status reports back.
    const std::string line = "cd '" + scratch.path() + "' && " + command + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // A command ended by a signal yields -1, which differs from every real exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // command -v exits 0 only when minisign is on PATH. Every test that needs it checks this first
  // and skips rather than fails.
  static bool HaveMinisign() { return std::system("command -v minisign >/dev/null 2>&1") == 0; }
  // An unencrypted key pair NAME.pub, NAME.key made by minisign.
  void MakeKeys(const std::string& name) const {
    // -W leaves the secret key unencrypted, so signing with it needs no password. -f lets a later
    // call overwrite keys of the same name.
    ASSERT_EQ(Shell("minisign -G -W -f -p " + name + ".pub -s " + name + ".key"), 0);
  }
  // The stop a validation ended in, with the diff file left as it was and
  // a JSON verdict that says STOPPED.
  void ExpectStop(Args args, std::string_view says) {
    // Seeds diff.txt with known text, so the check further down proves that a stopped validation
    // left the diff file untouched.
    WriteOver(scratch / "diff.txt", "from before\n");
    // Args is taken by value, so the verdict option and the tree folder can be appended without
    // touching the caller's list; the folder always goes last.
    args.push_back("--json=verdict.json");
    args.push_back("tree");
    const ProcessResult r = Quillet(args);
    // A stop exits with 1 and puts its message on stderr. Stdout must hold no Validation line,
    // meaning no success or failure result was reported.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Validation"), std::string::npos) << r.out;
    EXPECT_EQ(Read("diff.txt"), "from before\n");
    const nlohmann::json verdict = nlohmann::json::parse(Read("verdict.json"));
    EXPECT_EQ(verdict["verdict"], "STOPPED");
    // The JSON verdict repeats the stop message in its stopped member.
    EXPECT_NE(verdict["stopped"].get<std::string>().find(says), std::string::npos);
  }
  // Parses verdict.json afresh on every call, so it always reflects the most recent run that wrote
  // it.
  nlohmann::json Verdict() const { return nlohmann::json::parse(Read("verdict.json")); }
};

// Signs the tree under a minisign key with each hash and CRC option. Then minisign must accept the
// signature with the matching public key and reject it with the other key.
TEST_F(Approval, MinisignVerifiesWhatQuilletSignsWithTheRightKeyOnly) {
  if (!HaveMinisign()) GTEST_SKIP() << "the minisign program is not installed";
  MakeKeys("k");
  MakeKeys("other");
  struct Case {
    Args options;
    bool weak;  // a note says the algorithm does not resist forged files
  };
  for (const Case& c :
       {Case{{"--hash=SHA256"}, false}, Case{{"--hash=SHA3-512", "--hashSecret=K"}, false},
        Case{{"--hash=SHA1"}, true}, Case{{"--hash=MD5", "--sorttype=ZIR"}, true},
        Case{{"--crc=CRC-32"}, true},
        Case{{"--crc=CRC-16/SAS", "--sasSeed=1234", "--hashSecret=K"}, true}}) {
    // Labels any failure with the case's first option, which is enough to tell the six cases
    // apart.
    SCOPED_TRACE(c.options.front());
    Args args = {"sign", "--signingKey=k.key"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("tree");
    const ProcessResult r = Quillet(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The weak-algorithm note on stderr must appear exactly for SHA1, MD5 and both CRCs, and never
    // for SHA256 or SHA3-512.
    EXPECT_EQ(r.err.find("does not resist deliberately forged files") != std::string::npos, c.weak)
        << r.err;
    EXPECT_EQ(Shell("minisign -Vm manifest.txt -p k.pub"), 0);
    EXPECT_NE(Shell("minisign -Vm manifest.txt -p other.pub"), 0);
    // Validates with the public key but without --hashSecret.
    const ProcessResult v = Quillet({"validate", "--publicKey=k.pub", "tree"});
    // Expects exit 1 exactly when the options end in --hashSecret=K (the SHA3-512 and CRC-16/SAS
    // cases), since a keyed manifest checked without its key stops. The MD5 case also has two
    // options, but its last one is --sorttype=ZIR, so it expects 0.
    EXPECT_EQ(v.status, c.options.size() > 1 && c.options.back() == "--hashSecret=K" ? 1 : 0)
        << v.err;
  }
  // The checksum list gets its own signature.
  ASSERT_EQ(
      Quillet({"sign", "--hash=SHA256", "--signingKey=k.key", "--sums=list.sha256", "tree"}).status,
      0);
  // Signing with --sums gives both the checksum list and the manifest a minisign signature of
  // their own.
  EXPECT_EQ(Shell("minisign -Vm list.sha256 -p k.pub"), 0);
  EXPECT_EQ(Shell("minisign -Vm manifest.txt -p k.pub"), 0);
  // A validation driven by the checksum list names no tree folder.
  const ProcessResult v = Quillet({"validate", "--sums=list.sha256", "--hash=SHA256",
                                   "--publicKey=k.pub", "--json=verdict.json"});
  EXPECT_EQ(v.status, 0) << v.err;
  // The authentication member must hold exactly these two keys. keyId is taken from the verdict
  // itself here and checked separately on the next line to be 16 characters long.
  EXPECT_EQ(Verdict()["authentication"],
            (nlohmann::json{{"by", "publicKey"}, {"keyId", Verdict()["authentication"]["keyId"]}}));
  EXPECT_EQ(Verdict()["authentication"]["keyId"].get<std::string>().size(), 16u);
}

// The reverse direction: quillet signs without a key, minisign adds the signature, and quillet
// must accept it with the right key and stop with the other.
TEST_F(Approval, QuilletAcceptsWhatMinisignSignsWithTheRightKeyOnly) {
  if (!HaveMinisign()) GTEST_SKIP() << "the minisign program is not installed";
  MakeKeys("k");
  MakeKeys("other");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA512", "tree"}).status, 0);
  // The empty suffix asks for minisign's default signature and " -l" for its legacy form; quillet
  // must accept both.
  for (const std::string legacy : {"", " -l"}) {
    SCOPED_TRACE(legacy);
    ASSERT_EQ(Shell("minisign -S -s k.key -m manifest.txt" + legacy), 0);
    const ProcessResult r =
        Quillet({"validate", "--publicKey=k.pub", "--verbose", "--json=verdict.json", "tree"});
    EXPECT_EQ(r.status, 0) << r.err;
    // minisign writes the key id without leading zeros; quillet with all 16 digits.
    const std::string pub = Read("k.pub");
    // Skips the fixed comment prefix of the public key file; the key id is the rest of that first
    // line.
    const std::size_t from = std::string("untrusted comment: minisign public key ").size();
    std::string keyId = pub.substr(from, pub.find('\n') - from);
    // Pads the id on the left to 16 digits. For example, a 14-digit id 7A1B2C3D4E5F60 becomes
    // 007A1B2C3D4E5F60, and an id already 16 digits long gets no padding.
    keyId.insert(0, 16 - std::min<std::size_t>(keyId.size(), 16), '0');
    EXPECT_NE(r.out.find("Approved by the public key with key id " + keyId), std::string::npos)
        << r.out;
    EXPECT_EQ(Verdict()["authentication"], (nlohmann::json{{"by", "publicKey"}, {"keyId", keyId}}));
    // The same minisign signature, checked against the other key, must stop with the other-key
    // message.
    ExpectStop({"validate", "--publicKey=other.pub"}, "was approved with another key");
  }
  // A checksum list signed by minisign.
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--sums=list.sha256", "tree"}).status, 0);
  ASSERT_EQ(Shell("minisign -S -s k.key -m list.sha256"), 0);
  EXPECT_EQ(
      Quillet({"validate", "--sums=list.sha256", "--hash=SHA256", "--publicKey=k.pub"}).status, 0);
  // One extra newline at the end of the signed list is enough to break its minisign signature.
  WriteOver(scratch / "list.sha256", Read("list.sha256") + "\n");
  const ProcessResult r =
      Quillet({"validate", "--sums=list.sha256", "--hash=SHA256", "--publicKey=k.pub"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The checksum list list.sha256 was changed after it was approved"),
            std::string::npos)
      << r.err;
}

// Each case restores the same freshly signed manifest, signature and public key, spoils one thing,
// and expects a stop whose message names that failure.
TEST_F(Approval, EveryFailedApprovalIsAStopThatSaysWhich) {
  if (!HaveMinisign()) GTEST_SKIP() << "the minisign program is not installed";
  MakeKeys("k");
  MakeKeys("other");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--signingKey=k.key", "tree"}).status, 0);
  // Originals kept so that every case below starts from an intact, matching set.
  const std::string manifest = Read("manifest.txt");
  const std::string signature = Read("manifest.txt.minisig");
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"other key", [&] { ASSERT_EQ(Shell("minisign -S -s other.key -m manifest.txt"), 0); },
       "was approved with another key"},
      {"one byte",
       [&] {
         std::string edited = manifest;
         // Flips the lowest bit of the middle byte; a single bit is enough to break the signature.
         edited[edited.size() / 2] ^= 1;
         WriteOver(scratch / "manifest.txt", edited);
       },
       "was changed after it was approved: the signature in manifest.txt.minisig does not match"},
      {"trusted comment",
       [&] {
         std::string edited = signature;
         // Edits the trusted comment in the signature file. The signature over the manifest stays
         // valid, but minisign's global signature, which also covers the comment, no longer
         // matches.
         edited.replace(edited.find("file:"), 5, "File:");
         WriteOver(scratch / "manifest.txt.minisig", edited);
       },
       "its trusted comment does not match its global signature"},
      {"missing", [&] { std::filesystem::remove(scratch / "manifest.txt.minisig"); },
       "is not approved: its signature file manifest.txt.minisig does not exist"},
      {"not a signature", [&] { WriteOver(scratch / "manifest.txt.minisig", "hello\n"); },
       "The signature file manifest.txt.minisig is unusable"},
      {"not a key", [&] { WriteOver(scratch / "k.pub", "hello\n"); },
       "The public key k.pub is unusable"},
  };
  const std::string pub = Read("k.pub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteOver(scratch / "manifest.txt", manifest);
    WriteOver(scratch / "manifest.txt.minisig", signature);
    WriteOver(scratch / "k.pub", pub);
    // Proves the restored set validates before it is spoiled, so each stop comes from its case
    // alone.
    ASSERT_EQ(Quillet({"validate", "--publicKey=k.pub", "tree"}).status, 0);
    c.spoil();
    ExpectStop({"validate", "--publicKey=k.pub"}, c.says);
  }
}

// Rebuilds the state left by a signing run that stopped after replacing the manifest but before
// replacing its signature.
TEST_F(Approval, AnInterruptedSigningLeavesAPairThatFails) {
  if (!HaveMinisign()) GTEST_SKIP() << "the minisign program is not installed";
  MakeKeys("k");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--signingKey=k.key", "tree"}).status, 0);
  const std::string oldSignature = Read("manifest.txt.minisig");
  // The manifest is replaced first: a run stopped before it replaced the
  // signature file leaves the new manifest beside the old signature.
  WriteOver(scratch / "tree/allow.list", "alice\nbob\neve\n");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--signingKey=k.key", "tree"}).status, 0);
  // Puts the first run's signature next to the second run's manifest.
  WriteOver(scratch / "manifest.txt.minisig", oldSignature);
  ExpectStop({"validate", "--publicKey=k.pub"}, "was changed after it was approved");
  // minisign must also reject this mismatched pair.
  EXPECT_NE(Shell("minisign -Vm manifest.txt -p k.pub"), 0);
}

TEST_F(Approval, PasswordProtectedKeys) {
  if (!HaveMinisign()) GTEST_SKIP() << "the minisign program is not installed";
  // minisign's own protected key, with its default (costly) derivation.
  ASSERT_EQ(Shell("printf 'secret words\\nsecret words\\n' | minisign -G -p k.pub -s k.key"), 0);
  WriteOver(scratch / "password.txt", "secret words\n");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--signingKey=k.key",
                     "--signingKeyPasswordFile=password.txt", "tree"})
                .status,
            0);
  EXPECT_EQ(Shell("minisign -Vm manifest.txt -p k.pub"), 0);
  EXPECT_EQ(Quillet({"validate", "--publicKey=k.pub", "tree"}).status, 0);

  // The same key under cheap limits (N 1024) for the refusals, so that each
  // costs little; minisign opens it too.
  const std::string cheap =
      "untrusted comment: minisign encrypted secret key\n"
      "RWRTY0IyAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8AgAAAAAAAAAAAAEAAAAAAuwb8gjN/"
      "NHmnaUl54IqAh+"
      "vmdqycTUl/y3WBRnZOtw+awA1DAzDYSoLUhgNBHebf42ycHLGXTu5ypE/"
      "xucbw37WY+jAb3juhndT5EJpZNVFbIxHthg7y"
      "8Qj+zDanAYFZomuA1OAvvrQ=\n";
  WriteOver(scratch / "cheap.key", cheap);
  WriteOver(scratch / "cheap.pub",
            "untrusted comment: minisign public key AEC69BA0E29F97E4\n"
            "RWTkl5/ioJvGronanUMbVt9A/7MgopjlTkPyzS3DRGG8RWSaw3acZJiI\n");
  // pw.txt ends in CR LF and wrong.txt differs from it only in letter case. Signing with pw.txt
  // further down succeeds, so the CR LF is treated as a line ending and not as part of the
  // password.
  WriteOver(scratch / "pw.txt", "pw\r\n");
  WriteOver(scratch / "wrong.txt", "pW\n");
  // With the manifest gone, its absence after each refusal shows that nothing was written.
  std::filesystem::remove(scratch / "manifest.txt");
  struct Case {
    Args options;
    std::string says;
  };
  for (const Case& c :
       {Case{{"--signingKeyPasswordFile=wrong.txt"}, "wrong password for the secret key"},
        Case{{},
             "is protected by a password: name the file that holds it with "
             "--signingKeyPasswordFile"},
        Case{{"--signingKeyPasswordFile=none.txt"}, "Could not read the password"}}) {
    SCOPED_TRACE(c.says);
    Args args = {"sign", "--hash=SHA256", "--signingKey=cheap.key"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("tree");
    const ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("manifest.txt"));  // stopped before anything was written
  }
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--signingKey=cheap.key",
                     "--signingKeyPasswordFile=pw.txt", "tree"})
                .status,
            0);
  EXPECT_EQ(Shell("minisign -Vm manifest.txt -p cheap.pub"), 0);
  // minisign signs with cheap.key given the password pw, confirming that quillet read the same
  // password from pw.txt.
  EXPECT_EQ(Shell("printf 'pw\\n' | minisign -S -s cheap.key -m manifest.txt"), 0);
  EXPECT_EQ(Quillet({"validate", "--publicKey=cheap.pub", "tree"}).status, 0);
}

// The forgeries a keyed manifest used to let through, and an edit of any
// other line.
class KeyedManifest : public Approval {};

// For a file and for a hidden folder added after signing, writing its name into the manifest's
// empty Exclude value must break the whole-manifest authentication, so the added item cannot be
// hidden this way.
TEST_F(KeyedManifest, ExcludingWhatWasAddedFails) {
  for (const std::string added : {"evil.so", ".evil/"}) {
    SCOPED_TRACE(added);
    ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--hashSecret=K", "tree"}).status, 0);
    ASSERT_EQ(Quillet({"validate", "--hashSecret=K", "tree"}).status, 0);
    WriteOver(scratch / (added == "evil.so" ? "tree/evil.so" : "tree/.evil/payload.so"), "bad\n");
    std::string manifest = Read("manifest.txt");
    // The signed keyed manifest must hold an empty Exclude value; the ASSERT guards the replace
    // below against a failed find.
    const std::string from = "\"Exclude\": \"\"";
    ASSERT_NE(manifest.find(from), std::string::npos);
    manifest.replace(manifest.find(from), from.size(), "\"Exclude\": \"" + added + "\"");
    WriteOver(scratch / "manifest.txt", manifest);
    ExpectStop({"validate", "--hashSecret=K"}, kAltered);
    // Removes the addition so that the next round signs the tree as it was originally seeded.
    std::filesystem::remove_all(scratch / "tree/.evil");
    std::filesystem::remove(scratch / "tree/evil.so");
  }
}

TEST_F(KeyedManifest, SwappingUnkeyedSignaturesInTheZirOrderFails) {
  // Two lists of one size, so that only their signatures tell them apart.
  WriteOver(scratch / "tree/allow.list", "alice\n");
  WriteOver(scratch / "tree/deny.list", "carol\n");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--hashSecret=K", "--sorttype=ZIR", "tree"}).status,
            0);
  const std::string allow = Read("tree/allow.list");
  const std::string deny = Read("tree/deny.list");
  // Swaps the two files' contents on disk to match the swapped signatures written below.
  WriteOver(scratch / "tree/allow.list", deny);
  WriteOver(scratch / "tree/deny.list", allow);
  // The two files' signatures swapped in the manifest: the folder
  // signature, made of the sorted file signatures, stays right.
  nlohmann::json doc = nlohmann::json::parse(Read("manifest.txt"));
  std::string manifest = Read("manifest.txt");
  std::string allowSig, denySig;
  // Reads each signature from the parsed JSON but edits the raw text, so every other byte of the
  // manifest stays exactly as it was written.
  for (const nlohmann::json& file : doc["Dir"]["Files"]) {
    const std::string path = file["Path"];
    if (path.ends_with("allow.list")) allowSig = file["Signature"]["Signature"];
    if (path.ends_with("deny.list")) denySig = file["Signature"]["Signature"];
  }
  ASSERT_FALSE(allowSig.empty());
  ASSERT_FALSE(denySig.empty());
  // Three-step swap through the placeholder "@": allowSig becomes @, denySig becomes allowSig,
  // then @ becomes denySig. Two direct replaces would leave both entries with the same value.
  manifest.replace(manifest.find(allowSig), allowSig.size(), "@");
  manifest.replace(manifest.find(denySig), denySig.size(), allowSig);
  manifest.replace(manifest.find("@"), 1, denySig);
  WriteOver(scratch / "manifest.txt", manifest);
  ExpectStop({"validate", "--hashSecret=K"}, kAltered);
}

TEST_F(KeyedManifest, AnEditOfAnyLineOrAnotherKeyFails) {
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--hashSecret=K", "tree"}).status, 0);
  const std::string manifest = Read("manifest.txt");
  // A different key alone, with the manifest unchanged, already counts as altered.
  ExpectStop({"validate", "--hashSecret=L"}, kAltered);
  // Every line that holds a value: its last letter or digit changed.
  std::size_t start = 0;
  int edited = 0;
  while (start < manifest.size()) {
    // The last line may lack a newline; min turns the npos from find into the manifest's end.
    const std::size_t end = std::min(manifest.find('\n', start), manifest.size());
    const std::string line = manifest.substr(start, end - start);
    // Finds the last hex digit, t or l on the line. A line is edited only when that character
    // comes after the first ": ", that is, inside the value, and the Authentication line itself is
    // left out.
    std::size_t at = line.find_last_of("0123456789abcdefABCDEFtl");
    if (line.find("\"Authentication\"") == std::string::npos &&
        line.find(": ") != std::string::npos && at != std::string::npos && at > line.find(": ")) {
      std::string changed = manifest;
      char& c = changed[start + at];
      // Every mapping changes the character. A digit 0 becomes 1, t and l are upper-cased, a and A
      // move to b and B, and anything else becomes 0. For example, null becomes nulL and true
      // becomes tru0, neither of which is valid JSON.
      c = c == '0' ? '1' : c == 't' ? 'T' : c == 'l' ? 'L' : c == 'a' || c == 'A' ? c + 1 : '0';
      WriteOver(scratch / "manifest.txt", changed);
      SCOPED_TRACE(line);
      WriteOver(scratch / "diff.txt", "from before\n");
      const ProcessResult r = Quillet({"validate", "--hashSecret=K", "tree"});
      EXPECT_EQ(r.status, 1);
      // Depending on the edit, the manifest fails authentication, fails to parse, or has an
      // unusable authentication member; each counts as a stop.
      EXPECT_TRUE(r.err.find(kAltered) != std::string::npos ||
                  r.err.find("not valid JSON") != std::string::npos ||
                  r.err.find("authentication member") != std::string::npos)
          << r.err;
      EXPECT_EQ(Read("diff.txt"), "from before\n");
      ++edited;
    }
    start = end + 1;
  }
  // Requires more than ten edited lines, so the scan cannot pass by matching almost nothing.
  EXPECT_GT(edited, 10);
  WriteOver(scratch / "manifest.txt", manifest);
  // The restored original must still validate, which shows that every failure above came from its
  // edit.
  EXPECT_EQ(Quillet({"validate", "--hashSecret=K", "tree"}).status, 0);
}

TEST_F(KeyedManifest, ACrcManifestIsAuthenticatedByTheKey) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--hashSecret=K", "tree"}).status, 0);
  // Even a CRC manifest made with a key carries an HMAC-SHA256 authentication line at the top
  // level, two spaces in.
  EXPECT_NE(Read("manifest.txt").find("\n  \"Authentication\": \"HMAC-SHA256:"), std::string::npos);
  const ProcessResult r = Quillet({"validate", "--hashSecret=K", "--json=verdict.json", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Key authentication reports by as key, with a null keyId.
  EXPECT_EQ(Verdict()["authentication"], (nlohmann::json{{"by", "key"}, {"keyId", nullptr}}));
  // Validating a keyed manifest without any key is a stop, not a pass.
  ExpectStop({"validate"}, "This manifest was made with a key");
  std::string manifest = Read("manifest.txt");
  // 13 is the length of "Exclude": "" including its quotes, so the whole empty value is replaced.
  manifest.replace(manifest.find("\"Exclude\": \"\""), 13, "\"Exclude\": \"x\"");
  WriteOver(scratch / "manifest.txt", manifest);
  ExpectStop({"validate", "--hashSecret=K"}, kAltered);
}

TEST_F(KeyedManifest, AManifestFromBeforeIsRefusedUnlessAcceptedKnowingly) {
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--hashSecret=K", "tree"}).status, 0);
  // Without its authentication line, as keyed manifests were written before.
  std::string manifest = Read("manifest.txt");
  // Points at the newline before the Authentication line. The erase runs up to the next newline,
  // so that line and one newline go, and the following lines keep their layout.
  const std::size_t at = manifest.find("\n  \"Authentication\"");
  manifest.erase(at, manifest.find('\n', at + 1) - at);
  WriteOver(scratch / "manifest.txt", manifest);
  // The stop message names the option that accepts such a manifest.
  ExpectStop({"validate", "--hashSecret=K"}, "--acceptUnauthenticated to accept it once knowingly");
  const ProcessResult r =
      Quillet({"validate", "--hashSecret=K", "--acceptUnauthenticated", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  // When accepted, a note on stderr says that only the keyed file and folder signatures were
  // checked.
  EXPECT_NE(r.err.find("quillet: note: the manifest manifest.txt carries no authentication of the "
                       "whole manifest: this validation checks the keyed file and folder "
                       "signatures only"),
            std::string::npos)
      << r.err;
  // A manifest made without a key is still refused under one.
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "tree"}).status, 0);
  // --acceptUnauthenticated does not extend to a manifest that was made without a key.
  ExpectStop({"validate", "--hashSecret=K", "--acceptUnauthenticated"},
             "This manifest was not made with a key");
}

}  // namespace
}  // namespace quillet::testing
