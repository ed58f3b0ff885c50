/*
 * Tests the tree signer through testing::SignWithScript, using a scripted signer whose results
 * show exactly which file and folder texts went into each signature. Each test builds a fresh
 * crawled tree from Tree(), signs it under the CRC or hash rules with the default or "ZIR" order,
 * and then checks the records, the printed lines and the returned error. The cases cover
 * concatenation order, totals and bytes, verbose output, how each rule set handles a failed file,
 * a folder found replaced during the walk, fatal errors and single-file records.
 */
#include "treesign/tree_signer.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/crawled_records.h"
#include "support/script_family.h"

namespace quillet::treesign {
namespace {

using sigio::SignDir;
using sigio::SignFile;
using sigio::SignInfo;
using testing::CapturingOutput;
using testing::CrawledDir;
using testing::CrawledTree;

// Signs a file as "<name>" upper-cased-ish text "S(<path>)" and a concatenation as
// "D(<concat>)", so the tests can read exactly what went into each signature.
class ScriptedSigner final : public testing::Script {
 public:
  // A path found here still gets recorded in signedPaths, then returns an empty signature, zero
  // bytes and this error.
  std::map<std::string, Error> failures;  // path → error returned for it

  // Returns "S(<last path element>)" with the full path length as its byte count, so "/r/A/a1"
  // gives "S(a1)" and 7 bytes.
  family::FileSignature SignFile(const std::string& path, diagnostics::Output&) override {
    signedPaths.push_back(path);
    // The path was recorded before this return, so tests can tell which file was attempted last,
    // whether or not it failed.
    if (auto it = failures.find(path); it != failures.end()) return {"", 0, it->second};
    return {"S(" + path.substr(path.rfind('/') + 1) + ")", static_cast<std::int64_t>(path.size()),
            std::nullopt};
  }
  // Wrapping the concatenation in "D(...)" makes any nesting of folder signatures visible in the
  // expected strings.
  Result<std::string> SignConcat(std::string_view concat) override {
    return "D(" + std::string(concat) + ")";
  }

  // Every path handed to SignFile, in call order. It is never cleared, so it keeps growing when
  // one signer is reused across runs.
  std::vector<std::string> signedPaths;
};

// The tree: /r with f1, f2, A{a1, B{b1, b2}}, C{}.
SignInfo Tree() {
  return CrawledTree(CrawledDir(
      "/r", {"f1", "f2"},
      {CrawledDir("A", {"a1"}, {CrawledDir("A/B", {"b1", "b2"})}), CrawledDir("C", {})}));
}

// In the default order a folder's signature covers the file signatures of its whole subtree in
// pre-order, its own files first. Subfolder signatures are not nested inside it, and the empty
// folder C signs as "D()".
TEST(TreeSigner, DefaultOrderConcatenatesFileSignaturesInPreOrder) {
  SignInfo info = Tree();
  ScriptedSigner signer;
  CapturingOutput out;
  ASSERT_FALSE(
      testing::SignWithScript(info, Verbosity::Quiet, "Quillet", out, signer, family::kCrcRules));

  EXPECT_EQ(signer.signedPaths,
            (std::vector<std::string>{"/r/f1", "/r/f2", "/r/A/a1", "/r/A/B/b1", "/r/A/B/b2"}));
  const SignDir& top = info.Dir;
  EXPECT_EQ(top.Signature.Signature, "D(S(f1)S(f2)S(a1)S(b1)S(b2))");
  EXPECT_EQ((*top.Dirs)[0].Signature.Signature, "D(S(a1)S(b1)S(b2))");
  EXPECT_EQ((*top.Dirs)[1].Signature.Signature, "D()");
  // The folder and file records carry the run's SigRef and the algorithm name "ALG".
  EXPECT_EQ(top.Signature.SigRef, info.Algorithm.SigRef);
  EXPECT_EQ(top.Signature.Algorithm, "ALG");
  EXPECT_EQ((*top.Files)[1].Signature, (sigio::Signature{info.Algorithm.SigRef, "ALG", "S(f2)"}));

  // Totals: top 5 files / 4 dirs (itself included); A 3/1; B 2/0; C 0/0.
  EXPECT_EQ(top.TotalFileCount, 5);
  // The top count of 4 covers /r, A, B and C, while A counts only B.
  EXPECT_EQ(top.TotalDirCount, 4);
  const SignDir& a = (*top.Dirs)[0];
  EXPECT_EQ(a.TotalFileCount, 3);
  EXPECT_EQ(a.TotalDirCount, 1);
  EXPECT_EQ((*a.Dirs)[0].TotalFileCount, 2);
  EXPECT_EQ((*a.Dirs)[0].TotalDirCount, 0);
  EXPECT_EQ((*top.Dirs)[1].TotalDirCount, 0);
  // Bytes are the path lengths the scripted signer reports.
  EXPECT_EQ((*a.Dirs)[0].Bytes, 9 + 9);
  // "/r/A/a1" is 7 characters and each file of B is 9, so A's 25 bytes include its subfolder's
  // files.
  EXPECT_EQ(a.Bytes, 7 + 9 + 9);
  EXPECT_EQ(top.Bytes, 5 + 5 + 7 + 9 + 9);
  // A quiet run with no failures prints nothing.
  EXPECT_TRUE(out.lines.empty());
}

// Under ZIR a folder concatenates its own file signatures and the signatures of its direct
// subfolders, sorted byte-wise, so folder signatures nest.
TEST(TreeSigner, ZirOrderSortsOwnFilesAndDirectChildSignatures) {
  SignInfo info = Tree();
  ScriptedSigner signer;
  CapturingOutput out;
  ASSERT_FALSE(
      testing::SignWithScript(info, Verbosity::Quiet, "ZIR", out, signer, family::kHashRules));
  const SignDir& top = info.Dir;
  const SignDir& a = (*top.Dirs)[0];
  EXPECT_EQ((*a.Dirs)[0].Signature.Signature, "D(S(b1)S(b2))");
  // "D(...)" sorts before "S(...)" byte-wise.
  EXPECT_EQ(a.Signature.Signature, "D(D(S(b1)S(b2))S(a1))");
  // In the top folder "D()" (C) sorts before "D(D(" (A) because ')' is below 'D'; both sort before
  // the "S(" entries.
  EXPECT_EQ(top.Signature.Signature, "D(D()D(D(S(b1)S(b2))S(a1))S(f1)S(f2))");
}

// The order name is compared exactly. Other cases, an empty name or a trailing space all fall back
// to the default order, and no ZIR line is printed even in verbose mode.
TEST(TreeSigner, OnlyExactZirSelectsZirOrder) {
  for (std::string sort : {"zir", "Zir", "", "Quillet", "ZIR "}) {
    SCOPED_TRACE(sort);
    SignInfo info = Tree();
    ScriptedSigner signer;
    CapturingOutput out;
    ASSERT_FALSE(
        testing::SignWithScript(info, Verbosity::Verbose, sort, out, signer, family::kCrcRules));
    EXPECT_EQ(info.Dir.Signature.Signature, "D(S(f1)S(f2)S(a1)S(b1)S(b2))");
    for (const auto& line : out.lines) EXPECT_NE(line, "ZIR sorting will be used");
  }
}

// Each folder prints "Searching path" before its files. The ZIR line appears three times after all
// files, matching the three folders left once C is dropped.
TEST(TreeSigner, VerboseLinesFollowTheWalk) {
  SignInfo info = Tree();
  (*info.Dir.Dirs).pop_back();  // drop C
  ScriptedSigner signer;
  CapturingOutput crcOut;
  ASSERT_FALSE(
      testing::SignWithScript(info, Verbosity::Verbose, "ZIR", crcOut, signer, family::kCrcRules));
  std::vector<std::string> expected = {"Searching path: /r",
                                       "Signing File /r/f1",
                                       "Signed File /r/f1  - Elapsed-T",
                                       "Signing File /r/f2",
                                       "Signed File /r/f2  - Elapsed-T",
                                       "Searching path: /r/A",
                                       "Signing File /r/A/a1",
                                       "Signed File /r/A/a1  - Elapsed-T",
                                       "Searching path: /r/A/B",
                                       "Signing File /r/A/B/b1",
                                       "Signed File /r/A/B/b1  - Elapsed-T",
                                       "Signing File /r/A/B/b2",
                                       "Signed File /r/A/B/b2  - Elapsed-T",
                                       "ZIR sorting will be used",
                                       "ZIR sorting will be used",
                                       "ZIR sorting will be used"};
  std::vector<std::string> got;
  // Normalises the elapsed suffix so the expected lines can be compared. Under the CRC rules two
  // spaces come before "- Elapsed-".
  const std::regex elapsed("- Elapsed-([0-9.]+(ns|µs|ms|s)|0s)$");
  for (const auto& line : crcOut.lines)
    got.push_back(std::regex_replace(line, elapsed, "- Elapsed-T"));
  EXPECT_EQ(got, expected);

  // A fresh tree with C included; the signer is reused, which only lengthens signedPaths.
  SignInfo hashInfo = Tree();
  CapturingOutput hashOut;
  ASSERT_FALSE(testing::SignWithScript(hashInfo, Verbosity::Verbose, "Quillet", hashOut, signer,
                                       family::kHashRules));
  EXPECT_EQ(hashOut.lines[1], "Signing File /r/f1");
  EXPECT_EQ(hashOut.lines[2], "Signed File /r/f1 S(f1)");
}

// A failure in the top folder names the file ("Error signing file f2"). A failure anywhere inside
// a subfolder, even two levels down, names the top-level child folder ("Error parsing directory
// A"). Neither error is fatal.
TEST(TreeSigner, CrcRulesStopAtTheFirstFailureAndNameTheEntry) {
  struct Case {
    std::string failing;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"/r/f2", "Error signing file f2"},
                                         {"/r/A/a1", "Error parsing directory A"},
                                         {"/r/A/B/b2", "Error parsing directory A"}}) {
    SCOPED_TRACE(c.failing);
    SignInfo info = Tree();
    ScriptedSigner signer;
    signer.failures.emplace(c.failing, Error::Failure("open " + c.failing + ": gone"));
    CapturingOutput out;
    MaybeError err =
        testing::SignWithScript(info, Verbosity::Quiet, "Quillet", out, signer, family::kCrcRules);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, c.error);
    EXPECT_FALSE(err->IsFatal());
    // No file after the failing one is handed to the signer.
    EXPECT_EQ(signer.signedPaths.back(), c.failing);  // nothing after the failure
    // The top record stays unsigned, and a quiet run prints nothing even on failure.
    EXPECT_TRUE(info.Dir.Signature.Signature.empty());
    EXPECT_TRUE(out.lines.empty());
  }
}

// Under the hash rules the walk goes on: all five files are attempted, and the failed file keeps
// an empty signature and zero bytes. It is also left out of the folder's concatenation, and an
// ERROR line names its path and the error text.
TEST(TreeSigner, HashRulesKeepAnEmptySignatureAndSayWhy) {
  SignInfo info = Tree();
  ScriptedSigner signer;
  signer.failures.emplace("/r/A/B/b1", Error::Failure("open /r/A/B/b1: gone"));
  CapturingOutput out;
  ASSERT_FALSE(
      testing::SignWithScript(info, Verbosity::Quiet, "Quillet", out, signer, family::kHashRules));
  EXPECT_EQ(
      out.lines,
      (std::vector<std::string>{"ERROR - Could not sign file /r/A/B/b1 open /r/A/B/b1: gone"}));
  // Walks /r to A to B and takes B's first file, b1.
  const SignFile& b1 = (*(*(*info.Dir.Dirs)[0].Dirs)[0].Files)[0];
  EXPECT_EQ(b1.Signature.Signature, "");
  EXPECT_EQ(b1.Bytes, 0);
  EXPECT_EQ(info.Dir.Signature.Signature, "D(S(f1)S(f2)S(a1)S(b2))");
  EXPECT_EQ(signer.signedPaths.size(), 5u);
}

// The real file system, with the folder "/r/A" found replaced when it is
// looked at for the `replacedAt`th time (1: before its files, 2: after).
class ReplacedFolder final : public platform::FileSystem {
 public:
  // replacedAt_ is the number of the look at /r/A that first reports the folder replaced.
  explicit ReplacedFolder(int replacedAt) : replacedAt_(replacedAt) {}
  Result<platform::FileStatus> Stat(const std::string& path) const override {
    return platform::RealFileSystem().Stat(path);
  }
  platform::Listing List(const std::string& path) const override {
    return platform::RealFileSystem().List(path);
  }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return platform::RealFileSystem().OpenRead(path);
  }
  MaybeError CheckFolder(const std::string& path) const override {
    // Every other path passes, and only looks at /r/A are counted. With 1 the first look fails;
    // with 2 the first look passes and the second fails.
    if (path != "/r/A" || ++looks_ < replacedAt_) return std::nullopt;
    return Error::Failure("open /r/A: replaced");
  }

 private:
  int replacedAt_;
  // It is mutable because CheckFolder is const. It is never reset, so a second run over the same
  // object sees /r/A replaced from its first look.
  mutable int looks_ = 0;
};

// Under the hash rules a1 is reported with the folder's error and left unsigned, while B is
// checked by its own path and still counts. Under the CRC rules the walk stops with the folder
// error, and a1 is the last path handed to the signer.
TEST(TreeSigner, AFolderFoundReplacedBeforeOrAfterItsFilesSignsNoneOfThem) {
  for (int replacedAt : {1, 2}) {
    SCOPED_TRACE(replacedAt);
    const ReplacedFolder fs(replacedAt);
    {
      SignInfo info = Tree();
      ScriptedSigner signer;
      CapturingOutput out;
      ASSERT_FALSE(testing::SignWithScript(info, Verbosity::Quiet, "Quillet", out, signer,
                                           family::kHashRules, 1, nullptr, fs));
      EXPECT_EQ(
          out.lines,
          (std::vector<std::string>{"ERROR - Could not sign file /r/A/a1 open /r/A: replaced"}));
      const SignDir& a = (*info.Dir.Dirs)[0];
      EXPECT_EQ((*a.Files)[0].Signature.Signature, "");
      EXPECT_EQ((*a.Files)[0].Bytes, 0);
      // Its subfolder is a folder of its own, looked at by its own path.
      EXPECT_EQ(info.Dir.Signature.Signature, "D(S(f1)S(f2)S(b1)S(b2))");
      // Only B's two 9-byte files count toward A; a1 adds nothing.
      EXPECT_EQ(a.Bytes, 9 + 9);
    }
    {
      SignInfo info = Tree();
      ScriptedSigner signer;
      CapturingOutput out;
      MaybeError err = testing::SignWithScript(info, Verbosity::Quiet, "Quillet", out, signer,
                                               family::kCrcRules, 1, nullptr, fs);
      ASSERT_TRUE(err);
      EXPECT_EQ(err->message, "Error parsing directory A");
      EXPECT_EQ(signer.signedPaths.back(), "/r/A/a1");  // nothing after it
    }
  }
}

// A fatal error from a file comes back as it was, not wrapped in a file or folder message. The
// walk stops there, so the last verbose line is the "Signing File" line with no "Signed" line
// after it.
TEST(TreeSigner, FatalErrorsTravelUpUnchangedUnderBothRules) {
  for (const family::Rules& rules : {family::kCrcRules, family::kHashRules}) {
    SignInfo info = Tree();
    ScriptedSigner signer;
    signer.failures.emplace("/r/A/B/b1", Error::Fatal("read /r/A/B/b1: input/output error"));
    CapturingOutput out;
    MaybeError err =
        testing::SignWithScript(info, Verbosity::Verbose, "Quillet", out, signer, rules);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->IsFatal());
    EXPECT_EQ(err->message, "read /r/A/B/b1: input/output error");
    EXPECT_EQ(signer.signedPaths.back(), "/r/A/B/b1");
    EXPECT_EQ(out.lines.back(), "Signing File /r/A/B/b1");
  }
}

TEST(TreeSigner, SingleFileRecords) {
  SignInfo info;
  info.SignType = "file";
  info.File.Path = "/x/file.bin";
  ScriptedSigner signer;
  CapturingOutput out;
  ASSERT_FALSE(testing::SignWithScript(info, Verbosity::Verbose, "Quillet", out, signer,
                                       family::kHashRules));
  EXPECT_EQ(info.File.Signature, (sigio::Signature{info.Algorithm.SigRef, "ALG", "S(file.bin)"}));
  // 11 is the length of "/x/file.bin".
  EXPECT_EQ(info.File.Bytes, 11);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Signing File /x/file.bin",
                                                 "Signed File /x/file.bin S(file.bin)"}));

  // A failing single file leaves the record unsigned under both rules; the CRC
  // rules still print the elapsed line.
  for (const family::Rules& rules : {family::kCrcRules, family::kHashRules}) {
    // This copy keeps the algorithm and reference of the earlier run, but the file record is reset
    // to unsigned.
    SignInfo failing = info;
    failing.File = SignFile{};
    failing.File.Path = "/x/file.bin";
    // On the second pass the key is already present, so emplace leaves the existing entry
    // unchanged.
    signer.failures.emplace("/x/file.bin", Error::Failure("open /x/file.bin: gone"));
    CapturingOutput o;
    MaybeError err =
        testing::SignWithScript(failing, Verbosity::Verbose, "Quillet", o, signer, rules);
    ASSERT_TRUE(err);
    // For a single file the signer's own error text is returned, with no "Error signing file"
    // wrapping.
    EXPECT_EQ(err->message, "open /x/file.bin: gone");
    EXPECT_EQ(failing.File.Signature.Signature, "");
    // The CRC rules print the Signing line and an elapsed Signed line even on failure; the hash
    // rules print only the Signing line.
    EXPECT_EQ(o.lines.size(),
              rules.signedLine == family::Rules::SignedLine::WithElapsedTime ? 2u : 1u);
  }
}

}  // namespace
}  // namespace quillet::treesign
