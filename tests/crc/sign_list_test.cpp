/*
 * Tests SignList over a crawled tree held both in a sigio record and on an in-memory file system.
 * Tree builds the two from one shape: paths in the record are relative to the top (A, A/B), while
 * the disk holds them under /top. SignList fills in signatures, byte counts and totals in place
 * and leaves the crawler's fields alone. Directory signatures are checked against the bitwise
 * reference. In ZIR order a directory hashes its children's sorted signature texts; otherwise it
 * hashes the texts of every file beneath it in crawl order. The error tests check which entry a
 * failure names and whether it stays fatal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/check_values.h"
#include "crc/engine.h"
#include "crc/sas.h"
#include "crc/signer.h"
#include "support/capturing_output.h"
#include "support/environment.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"

namespace quillet::crc {
namespace {

using quillet::testing::CapturingOutput;
using quillet::testing::Content;
using quillet::testing::FailingOpen;
using quillet::testing::FailingRead;
using quillet::testing::FakeFileSystem;
using quillet::testing::ReadFailure;
using testing::Bytes;

// Fixed date and time give the check that the crawler's fields survive a known value.
sigio::SignFile File(const std::string& name) {
  sigio::SignFile file;
  file.Path = name;
  file.Date = "2024/01/02";
  file.Time = "03:04:05";
  return file;
}

// FileCount holds only the direct files, as the crawler leaves it; TotalFileCount and
// TotalDirCount are left for SignList.
sigio::SignDir Dir(const std::string& path, std::vector<sigio::SignFile> files,
                   std::vector<sigio::SignDir> dirs) {
  sigio::SignDir dir = sigio::NewSignDir();
  dir.Path = path;
  dir.FileCount = static_cast<std::int64_t>(files.size());
  dir.Files = std::move(files);
  dir.Dirs = std::move(dirs);
  dir.Date = "2024/01/02";
  dir.Time = "03:04:05";
  return dir;
}

// The tree /top: f1, f2, A{a1, B{b1, b2}}, C{} as the crawler leaves it,
// with its files on an in-memory disk.
struct Tree {
  // Their lengths, 10, 23, 2, 7 and 0, are the byte counts the tests expect; kB2 is empty so every
  // run signs an empty file.
  static constexpr const char* kF1 = "first file";
  static constexpr const char* kF2 = "second, a little longer";
  static constexpr const char* kA1 = "a1";
  static constexpr const char* kB1 = "bee one";
  static constexpr const char* kB2 = "";

  Tree() {
    fs_.AddDir("/top");
    fs_.AddFile("/top/f1", Content(kF1));
    fs_.AddFile("/top/f2", Content(kF2));
    fs_.AddDir("/top/A");
    fs_.AddFile("/top/A/a1", Content(kA1));
    fs_.AddDir("/top/A/B");
    fs_.AddFile("/top/A/B/b1", Content(kB1));
    fs_.AddFile("/top/A/B/b2", Content(kB2));
    fs_.AddDir("/top/C");

    info_.SignType = "directory";
    info_.Sort = "Quillet";
    // Subdirectory paths are relative to /top and nest as A/B, matching the disk entries /top/A
    // and /top/A/B.
    info_.Dir =
        Dir("/top", {File("f1"), File("f2")},
            {Dir("A", {File("a1")}, {Dir("A/B", {File("b1"), File("b2")}, {})}), Dir("C", {}, {})});
  }

  MaybeError Sign(const std::string& crc, const std::string& seed = "",
                  Verbosity verbose = Verbosity::Quiet) {
    // Signs the record in place through a test environment that prints to out_ and reads from fs_.
    return SignList(info_, crc, seed,
                    quillet::testing::TestEnv(out_, verbose, OnListError::Continue, fs_));
  }

  // These accessors index the optional lists by crawl order, so they are valid only while info_
  // keeps the shape built above.
  sigio::SignDir& A() { return (*info_.Dir.Dirs)[0]; }
  sigio::SignDir& B() { return (*A().Dirs)[0]; }
  sigio::SignDir& C() { return (*info_.Dir.Dirs)[1]; }

  FakeFileSystem fs_;
  sigio::SignInfo info_;
  CapturingOutput out_;
};

class SignListTest : public ::testing::Test, public Tree {};

// The signature text of `text` under `name`, straight from the bitwise reference.
std::string Crc(const std::string& name, std::string_view text) {
  return SignatureText(CalculateCRC(*findAlgorithm(name), Bytes(text)));
}

// std::sort orders the texts byte by byte, which is the order the ZIR case expects.
std::string SortedConcat(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  std::string out;
  for (const auto& t : texts) out += t;
  return out;
}

void ExpectSignature(const sigio::Signature& sig, const sigio::Algorithm& alg,
                     const std::string& text) {
  EXPECT_EQ(sig.SigRef, alg.SigRef);
  EXPECT_EQ(sig.Algorithm, alg.Algorithm);
  EXPECT_EQ(sig.Signature, text);
}

TEST_F(SignListTest, SignsTheTreeInBothOrders) {
  struct Case {
    std::string crc;
    std::string sort;
    bool zir;
  };
  // Only the exact value ZIR selects sorted order; zir and an empty value give crawl order. Seed
  // 11FF is passed throughout, yet no seed is recorded and no message is written.
  const std::vector<Case> cases = {
      {"CRC-32", "Quillet", false}, {"CRC-32", "ZIR", true},
      {"CRC-32", "zir", false},     {"CRC-32", "", false},
      {"CRC64_XZ", "ZIR", true},    {"CRC64_ECMA_182", "Quillet", false},
      {"CRC-8", "ZIR", true},       {"CRC-16/ARC", "Quillet", false},
  };
  // A pristine copy restores the record before each case, since SignList writes into info_.
  const Tree pristine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crc + " sorted \"" + c.sort + "\"");
    info_ = pristine.info_;
    info_.Sort = c.sort;
    out_.lines.clear();
    ASSERT_FALSE(Sign(c.crc, "11FF").has_value());

    const std::string f1 = Crc(c.crc, kF1), f2 = Crc(c.crc, kF2), a1 = Crc(c.crc, kA1),
                      b1 = Crc(c.crc, kB1), b2 = Crc(c.crc, kB2);
    // C has no children, so in either order its signature is the CRC of the empty string.
    std::string top, a, b, cdir = Crc(c.crc, "");
    if (c.zir) {
      // ZIR: each directory hashes its direct children's texts, files and subdirectories alike,
      // after sorting.
      b = Crc(c.crc, SortedConcat({b1, b2}));
      a = Crc(c.crc, SortedConcat({a1, b}));
      top = Crc(c.crc, SortedConcat({f1, f2, a, cdir}));
      // The sorted order must matter here, or this case would prove nothing.
      EXPECT_NE(SortedConcat({f1, f2, a, cdir}), f1 + f2 + a + cdir);
    } else {
      // Crawl order: a directory hashes the texts of every file beneath it, without subdirectory
      // signatures, so the empty C adds nothing to top.
      b = Crc(c.crc, b1 + b2);
      a = Crc(c.crc, a1 + b1 + b2);
      top = Crc(c.crc, f1 + f2 + a1 + b1 + b2);
    }

    const sigio::Algorithm& alg = info_.Algorithm;
    EXPECT_EQ(alg.Algorithm, c.crc);
    EXPECT_EQ(alg.Type, "CRC");
    EXPECT_FALSE(alg.UsedSecret);
    EXPECT_EQ(alg.SASSeed, "") << "only CRC-16/SAS keeps its seed";
    // SigRef must have the form of a version-4 random UUID in lower-case hex.
    EXPECT_TRUE(std::regex_match(
        alg.SigRef,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << alg.SigRef;

    const auto& files = *info_.Dir.Files;
    ExpectSignature(files[0].Signature, alg, f1);
    ExpectSignature(files[1].Signature, alg, f2);
    ExpectSignature((*A().Files)[0].Signature, alg, a1);
    ExpectSignature((*B().Files)[0].Signature, alg, b1);
    ExpectSignature((*B().Files)[1].Signature, alg, b2);
    ExpectSignature(info_.Dir.Signature, alg, top);
    ExpectSignature(A().Signature, alg, a);
    ExpectSignature(B().Signature, alg, b);
    ExpectSignature(C().Signature, alg, cdir);

    EXPECT_EQ(files[0].Bytes, 10);
    EXPECT_EQ((*B().Files)[1].Bytes, 0);
    // Byte totals add the file sizes beneath: 10+23+2+7+0 = 42 at the top.
    EXPECT_EQ(info_.Dir.Bytes, 10 + 23 + 2 + 7 + 0);
    EXPECT_EQ(A().Bytes, 2 + 7);
    EXPECT_EQ(B().Bytes, 7);
    EXPECT_EQ(C().Bytes, 0);

    // TotalFileCount counts files at every depth: 5 at the top and 3 under A.
    EXPECT_EQ(info_.Dir.TotalFileCount, 5);
    EXPECT_EQ(info_.Dir.TotalDirCount, 4);
    EXPECT_EQ(A().TotalFileCount, 3);
    EXPECT_EQ(A().TotalDirCount, 1);
    EXPECT_EQ(B().TotalFileCount, 2);
    EXPECT_EQ(B().TotalDirCount, 0);
    EXPECT_EQ(C().TotalFileCount, 0);
    EXPECT_EQ(C().TotalDirCount, 0);

    // The crawler's fields stay as they were.
    EXPECT_EQ(info_.Dir.Path, "/top");
    EXPECT_EQ(B().Path, "A/B");
    EXPECT_EQ(info_.Dir.FileCount, 2);
    EXPECT_EQ(files[0].Date, "2024/01/02");
    EXPECT_EQ(info_.Sort, c.sort);
    EXPECT_TRUE(out_.lines.empty());
  }
}

TEST_F(SignListTest, SasRunSignsFilesWithTheSeedAndEveryDirectoryAsZeros) {
  struct Case {
    std::string seed;
    std::string sort;
    std::uint16_t start;  // the seed's value
    std::size_t messages;
  };
  // An empty or unparsable seed falls back to 0000 and writes the message once per file signed, so
  // five files give five lines; the record keeps the seed string as given, even when it is
  // rejected.
  const std::vector<Case> cases = {
      {"11FF", "Quillet", 0x11FF, 0},
      {"11FF", "ZIR", 0x11FF, 0},
      {"", "Quillet", 0, 5},
      {"0x11", "ZIR", 0, 5},
  };
  const Tree pristine;
  for (const Case& c : cases) {
    SCOPED_TRACE("seed \"" + c.seed + "\" sorted " + c.sort);
    info_ = pristine.info_;
    info_.Sort = c.sort;
    out_.lines.clear();
    ASSERT_FALSE(Sign("CRC-16/SAS", c.seed).has_value());
    EXPECT_EQ(info_.Algorithm.SASSeed, c.seed);
    EXPECT_EQ(out_.lines,
              std::vector<std::string>(c.messages, "The Sas seed was incorrect, using 0000"));

    // The routine's start value is the seed with its bytes swapped, as with ABCD becoming 0xCDAB
    // in sas_test.
    const auto swapped = static_cast<std::uint16_t>((c.start >> 8) | (c.start << 8));
    EXPECT_EQ((*info_.Dir.Files)[1].Signature.Signature,
              SignatureText(CREATE_CRC16(Bytes(kF2), swapped, true)));
    // An empty file's signature is the seed value itself, not swapped.
    EXPECT_EQ((*B().Files)[1].Signature.Signature, SignatureText(c.start)) << "empty file";
    // Directories are not hashed in a SAS run: each one, empty or not and in either order, reads
    // 00000000.
    for (const sigio::SignDir* dir : {&info_.Dir, &A(), &B(), &C()}) {
      EXPECT_EQ(dir->Signature.Signature, "00000000") << dir->Path;
    }
    EXPECT_EQ(info_.Dir.Bytes, 42);
  }
}

TEST_F(SignListTest, UnknownNameFailsAndLeavesTheRecordAlone) {
  info_.Algorithm.Algorithm = "left as it was";
  const sigio::SignInfo before = info_;
  // Lookup is exact: case and a trailing space matter, and an empty name fails too.
  for (const char* name : {"none", "", "crc-32", "CRC-32 "}) {
    SCOPED_TRACE(name);
    const MaybeError err = Sign(name, "", Verbosity::Verbose);
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->IsFatal());
    EXPECT_EQ(err->message, "could not find crc algorithm");
    // The whole record equals the earlier copy, so a failed lookup writes no field at all; even
    // with Verbose set, no line is printed, as checked after the loop.
    EXPECT_EQ(info_, before);
  }
  EXPECT_TRUE(out_.lines.empty());
}

TEST_F(SignListTest, VanishedFilesNameTheTopLevelEntry) {
  struct Case {
    std::string removed;
    std::string want;
  };
  // A missing top-level file is named itself; a missing file at any depth under A is reported
  // against A, the top-level entry, and never against the nested B.
  const std::vector<Case> cases = {
      {"/top/f2", "Error signing file f2"},
      {"/top/A/a1", "Error parsing directory A"},
      {"/top/A/B/b2", "Error parsing directory A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    Tree fixture;
    // A fresh tree for each case, so only one file is missing at a time.
    fixture.fs_.Remove(c.removed);
    const MaybeError err = fixture.Sign("CRC-32");
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->IsFatal());
    EXPECT_EQ(err->message, c.want);
    // Files signed before the failure keep their results.
    EXPECT_EQ((*fixture.info_.Dir.Files)[0].Signature.Signature, Crc("CRC-32", kF1));
  }
}

TEST_F(SignListTest, ReadFailureWithDataDeepInTheTreeStaysFatal) {
  // The read fails at offset 3 after delivering three bytes, so the error stays fatal and keeps
  // its own message instead of one naming A.
  fs_.AddFile("/top/A/B/b1", FailingRead(kB1, 3, ReadFailure::WithData, "read b1: broken"));
  const MaybeError err = Sign("CRC-32");
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->IsFatal());
  EXPECT_EQ(err->message, "read b1: broken");
}

TEST_F(SignListTest, SingleFileRun) {
  fs_.AddFile("/single.bin", Content("123456789"));
  info_ = sigio::SignInfo();
  info_.SignType = "file";
  info_.Sort = "ZIR";
  info_.File = File("/single.bin");

  // Verbose prints exactly three lines; the last carries an elapsed time that varies, so only its
  // prefix is compared.
  ASSERT_FALSE(Sign("CRC64_ECMA_182", "", Verbosity::Verbose).has_value());
  EXPECT_EQ(info_.File.Bytes, 9);
  ExpectSignature(info_.File.Signature, info_.Algorithm, "6C40DF5F0B497347");
  ASSERT_EQ(out_.lines.size(), 3u);
  EXPECT_EQ(out_.lines[0], "Starting sign on CRC Alg CRC64_ECMA_182");
  EXPECT_EQ(out_.lines[1], "Signing File /single.bin");
  EXPECT_TRUE(out_.lines[2].starts_with("Signed File /single.bin  - Elapsed-")) << out_.lines[2];
}

TEST_F(SignListTest, SingleFileThatCannotBeOpenedReturnsTheOpenError) {
  fs_.AddFile("/locked", FailingOpen("open /locked: permission denied"));
  info_ = sigio::SignInfo();
  info_.SignType = "file";
  info_.File = File("/locked");
  // The entry must be unchanged after the failure, and the open error comes back as is, without an
  // Error signing file wrapper.
  const sigio::SignFile before = info_.File;

  const MaybeError err = Sign("CRC-32");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message, "open /locked: permission denied");
  EXPECT_EQ(info_.File, before);
}

}  // namespace
}  // namespace quillet::crc
