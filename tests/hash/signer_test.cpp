/*
 * Checks HashList, which fills a SignInfo record in place: each file and directory gets a
 * signature text, the run's reference, byte totals and counts. It returns an error for a fatal
 * read, an unknown algorithm name or a single file that cannot be opened. Expected values are
 * rebuilt from libgcrypt one-shot digests and an HMAC helper, with only Upper applied on top. The
 * cases show two directory schemes: the default one hashes the joined file signatures of a whole
 * subtree, while the Zir one hashes the sorted signatures of a directory's direct children.
 * Directory signatures are upper-case hex in both schemes.
 */
#include "hash/signer.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/capturing_output.h"
#include "support/crawled_records.h"
#include "support/environment.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/reference_digest.h"
#include "support/temp_dir.h"

namespace quillet::hash {
namespace {

using testing::CapturingOutput;
using testing::Content;
using testing::CrawledDir;
using testing::CrawledTree;
using testing::DefinitionHmacHex;
using testing::FakeFileSystem;
using testing::OneShotHex;
using testing::TempDir;
using testing::Upper;

// SHA-256 texts computed here, independently of the signer.
std::string Plain(std::string_view data) {
  // Hex SHA-256 of the bytes, in the case file signatures use in the default order; Upper converts
  // it wherever the signer writes upper-case.
  return OneShotHex(GCRY_MD_SHA256, data);
}
std::string Keyed(std::string_view secret, std::string_view data) {
  // An empty secret means a plain hash, not an HMAC with an empty key, which is how these tests
  // expect the signer to treat it.
  return secret.empty() ? Plain(data) : DefinitionHmacHex(GCRY_MD_SHA256, 64, secret, data);
}

bool IsUuidV4(const std::string& text) {
  // Lower-case hex only, version nibble 4 and variant nibble 8 to b; the static regex is compiled
  // once for all calls.
  static const std::regex kForm(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, kForm);
}

// Tree T{x, S{y}} on disk, signed through the real file system.
class TwoLevelTree : public ::testing::Test {
 protected:
  // Writes both files before each test, so Record describes a tree that is already on disk.
  void SetUp() override {
    dir_.WriteFile("x", x_);
    dir_.WriteFile("S/y", y_);
  }
  // Builds a fresh, unsigned record on each call; HashList writes into the record it is given, so
  // a second run needs its own copy.
  sigio::SignInfo Record() const {
    return CrawledTree(CrawledDir(dir_.path(), {"x"}, {CrawledDir("S", {"y"})}));
  }

  TempDir dir_;
  const std::string x_ = "contents of x\n";
  const std::string y_ = "and y, a little longer\n";
};

// Default order, worked: x and y are keyed hashes of the file contents; S hashes y alone; T hashes
// the text x followed by y, i.e. every file signature below it.
TEST_F(TwoLevelTree, DefaultOrderDigestsTheFileSignaturesOfTheSubtree) {
  // Runs once unkeyed and once keyed, so Keyed covers both the plain-hash and the HMAC branch.
  for (const std::string secret : {"", "k3y"}) {
    SCOPED_TRACE("secret \"" + secret + "\"");
    sigio::SignInfo info = Record();
    CapturingOutput out;
    ASSERT_FALSE(HashList(info, "SHA256", secret, sigio::SortOrder::Default,
                          testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue)));
    // Quiet verbosity with no failures prints nothing.
    EXPECT_TRUE(out.lines.empty());

    const std::string x = Keyed(secret, x_);
    const std::string y = Keyed(secret, y_);
    const sigio::SignDir& s = info.Dir.Dirs->at(0);
    EXPECT_EQ(info.Dir.Files->at(0).Signature.Signature, x);
    EXPECT_EQ(s.Files->at(0).Signature.Signature, y);
    // Directory signatures are upper-cased, while file signatures keep the helper's case.
    EXPECT_EQ(s.Signature.Signature, Upper(Keyed(secret, y)));
    // S's own signature does not enter T's.
    EXPECT_EQ(info.Dir.Signature.Signature, Upper(Keyed(secret, x + y)));

    // Bytes add up over files: T holds x_ plus everything below S.
    EXPECT_EQ(info.Dir.Files->at(0).Bytes, static_cast<std::int64_t>(x_.size()));
    EXPECT_EQ(s.Bytes, static_cast<std::int64_t>(y_.size()));
    EXPECT_EQ(info.Dir.Bytes, static_cast<std::int64_t>(x_.size() + y_.size()));
    // UsedSecret records only whether the secret was non-empty.
    EXPECT_EQ(info.Algorithm.UsedSecret, !secret.empty());
  }
}

// Zir order, worked: files are hashed without the secret and upper-cased; S is keyed over its one
// child y; T is keyed over its children x and s joined in the byte order of their texts, smaller
// first.
TEST_F(TwoLevelTree, ZirOrderDigestsSortedChildSignaturesWithUnkeyedFiles) {
  for (const std::string secret : {"", "k3y"}) {
    SCOPED_TRACE("secret \"" + secret + "\"");
    sigio::SignInfo info = Record();  // its own Sort stays empty: the argument governs
    CapturingOutput out;
    ASSERT_FALSE(HashList(info, "SHA256", secret, sigio::SortOrder::Zir,
                          testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue)));

    // The secret enters only directory signatures in this order, never file ones.
    const std::string x = Upper(Plain(x_));
    const std::string y = Upper(Plain(y_));
    const std::string s = Upper(Keyed(secret, y));
    EXPECT_EQ(info.Dir.Files->at(0).Signature.Signature, x);
    EXPECT_EQ(info.Dir.Dirs->at(0).Files->at(0).Signature.Signature, y);
    EXPECT_EQ(info.Dir.Dirs->at(0).Signature.Signature, s);
    EXPECT_EQ(info.Dir.Signature.Signature, Upper(Keyed(secret, std::min(x, s) + std::max(x, s))));
    EXPECT_EQ(info.Algorithm.UsedSecret, !secret.empty());
  }
}

// One verbose Zir run: each directory is searched before its files are signed, and one Zir notice
// per directory follows after all files.
TEST_F(TwoLevelTree, VerboseLinesAndOneReferenceForTheWholeRun) {
#ifdef _WIN32
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  sigio::SignInfo info = Record();
  CapturingOutput out;
  ASSERT_FALSE(HashList(info, "MD5", "", sigio::SortOrder::Zir,
                        testing::TestEnv(out, Verbosity::Verbose, OnListError::Continue)));
  const std::string root = dir_.path();
  const std::string x = info.Dir.Files->at(0).Signature.Signature.str();
  const std::string y = info.Dir.Dirs->at(0).Files->at(0).Signature.Signature.str();
  const std::vector<std::string> expected = {
      "Searching path: " + root,         "Signing File " + root + "/x",
      "Signed File " + root + "/x " + x, "Searching path: " + root + "/S",
      "Signing File " + root + "/S/y",   "Signed File " + root + "/S/y " + y,
      "ZIR sorting will be used",        "ZIR sorting will be used",
  };
  EXPECT_EQ(out.lines, expected);

  const sigio::Algorithm& a = info.Algorithm;
  // SigRef is a single UUID shared by the algorithm record and every signature of the run.
  EXPECT_TRUE(IsUuidV4(a.SigRef)) << a.SigRef;
  EXPECT_EQ(a.Algorithm, "MD5");
  EXPECT_EQ(a.Type, "HASH");
  EXPECT_FALSE(a.UsedSecret);
  EXPECT_EQ(a.SASSeed, "");
  for (const sigio::Signature* sig :
       {&info.Dir.Signature, &info.Dir.Files->at(0).Signature, &info.Dir.Dirs->at(0).Signature,
        &info.Dir.Dirs->at(0).Files->at(0).Signature}) {
    EXPECT_EQ(sig->SigRef, a.SigRef);
    EXPECT_EQ(sig->Algorithm, "MD5");
  }

  // A second run over the same tree: the same signatures, a new reference.
  sigio::SignInfo again = Record();
  CapturingOutput quiet;
  ASSERT_FALSE(HashList(again, "MD5", "", sigio::SortOrder::Zir,
                        testing::TestEnv(quiet, Verbosity::Quiet, OnListError::Continue)));
  // Signatures depend only on contents, while SigRef is drawn anew for each call.
  EXPECT_EQ(again.Dir.Signature.Signature, info.Dir.Signature.Signature);
  EXPECT_NE(again.Algorithm.SigRef, a.SigRef);
}

// Worked counts: C has c1 alone, 32 bytes. A has 4 files and 4+8+16+32 = 60 bytes, with one
// directory, C. B is empty. T has 6 files and 1+2+60 = 63 bytes. T's directory count of 4 is A, B
// and C plus T itself, while A's count of 1 leaves A out.
TEST(HashList, CountsAndBytesOfEveryDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  // T{t1, t2, A{a1, a2, a3, C{c1}}, B{}}, sizes powers of two.
  FakeFileSystem fs;
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"/T/t1", 1},   {"/T/t2", 2},    {"/T/A/a1", 4},
      {"/T/A/a2", 8}, {"/T/A/a3", 16}, {"/T/A/C/c1", 32}};
  // Each file holds size copies of 'z', so every size is a distinct bit and a wrong total shows
  // exactly which files were counted.
  for (const auto& [path, size] : files) fs.AddFile(path, Content(std::string(size, 'z')));
  sigio::SignInfo info = CrawledTree(CrawledDir(
      "/T", {"t1", "t2"},
      {CrawledDir("A", {"a1", "a2", "a3"}, {CrawledDir("A/C", {"c1"})}), CrawledDir("B", {})}));
  CapturingOutput out;
  ASSERT_FALSE(HashList(info, "SHA1", "", sigio::SortOrder::Default,
                        testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs)));

  const sigio::SignDir& t = info.Dir;
  const sigio::SignDir& a = t.Dirs->at(0);
  const sigio::SignDir& c = a.Dirs->at(0);
  const sigio::SignDir& b = t.Dirs->at(1);
  struct Expect {
    const char* name;
    const sigio::SignDir& dir;
    std::int64_t files, dirs, bytes;
  };
  for (const Expect& e : {Expect{"C", c, 1, 0, 32}, Expect{"A", a, 4, 1, 60},
                          Expect{"B", b, 0, 0, 0}, Expect{"T", t, 6, 4, 63}}) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.dir.TotalFileCount, e.files);
    EXPECT_EQ(e.dir.TotalDirCount, e.dirs);
    EXPECT_EQ(e.dir.Bytes, e.bytes);
  }
  // An empty directory signs the empty text.
  EXPECT_EQ(b.Signature.Signature, Upper(OneShotHex(GCRY_MD_SHA1, "")));
}

// An empty root counts itself as one directory. A root whose only child is an empty directory
// signs the empty text in the "Quillet" order, since only file signatures enter it. In Zir it
// instead hashes D's signature, which is itself the keyed hash of the empty text.
TEST(HashList, EmptySubdirectoriesCountOnlyInTheZirOrder) {
  FakeFileSystem fs;
  for (const char* order : {"Quillet", "ZIR"}) {
    SCOPED_TRACE(order);
    sigio::SignInfo empty = CrawledTree(CrawledDir("/E", {}));
    sigio::SignInfo nested = CrawledTree(CrawledDir("/N", {}, {CrawledDir("D", {})}));
    CapturingOutput out;
    ASSERT_FALSE(HashList(empty, "SHA256", "s", sigio::SortOrderOf(order),
                          testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs)));
    ASSERT_FALSE(HashList(nested, "SHA256", "s", sigio::SortOrderOf(order),
                          testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs)));
    const std::string emptySig = Upper(Keyed("s", ""));
    EXPECT_EQ(empty.Dir.Signature.Signature, emptySig);
    EXPECT_EQ(empty.Dir.TotalDirCount, 1);
    EXPECT_EQ(empty.Dir.TotalFileCount, 0);
    if (std::string(order) == "ZIR") {
      EXPECT_EQ(nested.Dir.Signature.Signature, Upper(Keyed("s", emptySig)));
    } else {
      EXPECT_EQ(nested.Dir.Signature.Signature, emptySig);
    }
  }
}

// Under OnListError::Continue, a listed file that the file system lacks gets an empty signature,
// zero bytes, the run's SigRef and one ERROR line, and the call still succeeds.
TEST(HashList, AFileThatVanishedInATreeIsSkippedAndReported) {
#ifdef _WIN32
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  FakeFileSystem fs;
  fs.AddFile("/T/y", Content("still here"));
  sigio::SignInfo info = CrawledTree(CrawledDir("/T", {"gone", "y"}));
  CapturingOutput out;
  ASSERT_FALSE(HashList(info, "SHA256", "", sigio::SortOrder::Default,
                        testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs)));

  const sigio::SignFile& gone = info.Dir.Files->at(0);
  EXPECT_EQ(gone.Signature.Signature, "");
  EXPECT_EQ(gone.Signature.SigRef, info.Algorithm.SigRef);
  EXPECT_EQ(gone.Bytes, 0);
  // Worked: the missing file adds the empty text, so T hashes only y's signature, the hash of
  // "still here"; the file count still includes the missing file.
  EXPECT_EQ(info.Dir.Signature.Signature, Upper(Plain(Plain("still here"))));
  EXPECT_EQ(info.Dir.TotalFileCount, 2);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_TRUE(out.lines[0].starts_with("ERROR - Could not sign file /T/gone")) << out.lines[0];
}

// A read that fails after returning some data ends the whole tree with a fatal error carrying the
// file system's message, even under OnListError::Continue, unlike the missing file above.
TEST(HashList, AReadFailureWithDataStopsTheTreeAsFatal) {
#ifdef _WIN32
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  FakeFileSystem fs;
  fs.AddFile("/T/S/b", testing::FailingRead("0123456789", 4, testing::ReadFailure::WithData,
                                            "read /T/S/b: input/output error"));
  fs.AddFile("/T/a", Content("a"));
  sigio::SignInfo info = CrawledTree(CrawledDir("/T", {"a"}, {CrawledDir("S", {"b"})}));
  CapturingOutput out;
  MaybeError err = HashList(info, "SHA256", "", sigio::SortOrder::Default,
                            testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs));
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->IsFatal());
  EXPECT_EQ(err->message, "read /T/S/b: input/output error");
}

// One file signed directly. The "Quillet" order keys it when a secret is given, while Zir ignores
// the secret and upper-cases the plain hash; UsedSecret still follows the secret. Bytes is 7, the
// length of "payload".
TEST(HashList, SingleFile) {
  FakeFileSystem fs;
  fs.AddFile("/data/f.bin", Content("payload"));
  struct Case {
    const char* order;
    const char* secret;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Quillet", "", Plain("payload")},
      {"Quillet", "pw", Keyed("pw", "payload")},
      {"ZIR", "pw", Upper(Plain("payload"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " secret \"" + c.secret + "\"");
    sigio::SignInfo info;
    info.SignType = "file";
    info.File.Path = "/data/f.bin";
    CapturingOutput out;
    ASSERT_FALSE(HashList(info, "SHA256", c.secret, sigio::SortOrderOf(c.order),
                          testing::TestEnv(out, Verbosity::Verbose, OnListError::Continue, fs)));
    EXPECT_EQ(info.File.Signature.Signature, c.expected);
    EXPECT_EQ(info.File.Signature.SigRef, info.Algorithm.SigRef);
    EXPECT_EQ(info.File.Signature.Algorithm, "SHA256");
    EXPECT_EQ(info.File.Bytes, 7);
    EXPECT_EQ(info.Algorithm.UsedSecret, std::string(c.secret) != "");
    // In file mode the verbose output is just the signing pair, with no search or Zir lines,
    // whatever the order.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Signing File /data/f.bin",
                                                   "Signed File /data/f.bin " + c.expected}));
  }
}

// A single file that cannot be opened gives a non-fatal error starting "open <path>: ";
// Algorithm.Type is already "HASH", but the file's signature and bytes keep their defaults.
TEST(HashList, AMissingSingleFileFailsWithTheOpenError) {
  TempDir dir;
  sigio::SignInfo info;
  info.SignType = "file";
  info.File.Path = dir / "vanished";
  CapturingOutput out;
  MaybeError err = HashList(info, "SHA512", "", sigio::SortOrder::Default,
                            testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue));
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->IsFatal());
  EXPECT_TRUE(err->message.starts_with("open " + (dir / "vanished") + ": ")) << err->message;
  EXPECT_EQ(info.File.Signature, sigio::Signature{});
  EXPECT_EQ(info.File.Bytes, 0);
  EXPECT_EQ(info.Algorithm.Type, "HASH");
  EXPECT_TRUE(out.lines.empty());
}

// Names match exactly: lower case, other hyphenation and the empty name all fail for both sign
// types, and nothing is printed.
TEST(HashList, AnUnknownNameLeavesTheRecordUntouched) {
  FakeFileSystem fs;
  fs.AddFile("/T/a", Content("a"));
  for (const std::string name : {"none", "md5", "SHA-256", ""}) {
    SCOPED_TRACE("\"" + name + "\"");
    for (const char* type : {"file", "directory"}) {
      sigio::SignInfo info = CrawledTree(CrawledDir("/T", {"a"}));
      info.SignType = type;
      info.File.Path = "/T/a";
      const sigio::SignInfo before = info;
      CapturingOutput out;
      MaybeError err =
          HashList(info, name, "secret", sigio::SortOrder::Zir,
                   testing::TestEnv(out, Verbosity::Verbose, OnListError::Continue, fs));
      ASSERT_TRUE(err);
      EXPECT_EQ(err->message, "could not find hash algorithm " + name);
      // Comparing the whole record with the copy shows that no field, SigRef included, was
      // touched.
      EXPECT_EQ(info, before);
      EXPECT_TRUE(out.lines.empty());
    }
  }
}

}  // namespace
}  // namespace quillet::hash
