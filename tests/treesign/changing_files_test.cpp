// Files that change between the crawl and the signing, or while they are
// being read: the signature always covers exactly the bytes that were read,
// the size says how many, and a file that is gone is an error, never a
// signature.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crc/family.h"
#include "family/file_stream.h"
#include "hash/family.h"
#include "support/capturing_output.h"
#include "support/crawl.h"
#include "support/environment.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "treesign/tree_signer.h"

namespace quillet {
namespace {

using testing::CapturingOutput;
using testing::Content;
using testing::Crawled;
using testing::FakeFileSystem;

// One signing family, made and called the way the driver makes and calls it.
struct Family {
  // Shown in `SCOPED_TRACE` and compared with "CRC-32" to choose which behaviour a test expects.
  const char* name;
  std::function<std::unique_ptr<family::Family>(const platform::FileSystem&)> make;

  MaybeError sign(sigio::SignInfo& info, diagnostics::Output& out,
                  const platform::FileSystem& fs) const {
    // A fresh family is made on each call, bound to the given file system, so no state carries
    // over from one signing to the next.
    const std::unique_ptr<family::Family> family = make(fs);
    return treesign::SignRecord(info, *family,
                                testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs));
  }
};

const std::vector<Family>& Families() {
  // Built once on first use and shared by every test.
  static const std::vector<Family> families = {
      {"CRC-32",
       [](const platform::FileSystem& fs) {
         return crc::MakeFamily("CRC-32", "", sigio::SortOrder::Default, fs);
       }},
      {"SHA256",
       [](const platform::FileSystem& fs) {
         return hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, fs);
       }},
  };
  return families;
}

// The signature and size a file with `content` gets when nothing changes.
std::pair<std::string, std::int64_t> Steady(const Family& family, const std::string& content) {
  // Gives the reference result: the same content signed on an untouched fake disk.
  FakeFileSystem fs;
  fs.AddFile("/s.bin", Content(content));
  sigio::SignInfo info = Crawled("/s.bin", fs);
  CapturingOutput out;
  EXPECT_EQ(family.sign(info, out, fs), std::nullopt);
  return {info.File.Signature.Signature.str(), info.File.Bytes};
}

TEST(ChangingFiles, AFileThatVanishesAfterTheCrawl) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    FakeFileSystem fs;
    fs.AddDir("/t");
    fs.AddFile("/t/a.txt", Content("a"));
    fs.AddFile("/t/b.txt", Content("b"));
    fs.AddFile("/one.txt", Content("1"));
    sigio::SignInfo tree = Crawled("/t", fs);
    sigio::SignInfo single = Crawled("/one.txt", fs);
    // The crawl has already recorded both files, so the signing meets them missing only when it
    // opens them.
    fs.Remove("/t/b.txt");
    fs.Remove("/one.txt");

    CapturingOutput out;
    MaybeError treeError = family.sign(tree, out, fs);
    const std::string gone = "open /t/b.txt: No such file or directory";
    // CRC stops at the first file it cannot sign with a named error and writes no line. A hash
    // signing writes an error line and carries on.
    if (std::string(family.name) == "CRC-32") {
      ASSERT_TRUE(treeError.has_value());
      EXPECT_EQ(treeError->message, "Error signing file b.txt");
      EXPECT_EQ(out.lines, std::vector<std::string>{});
    } else {
      // The walk goes on; the vanished file keeps no signature and no size.
      EXPECT_EQ(treeError, std::nullopt);
      EXPECT_EQ(out.lines,
                std::vector<std::string>{"ERROR - Could not sign file /t/b.txt " + gone});
      // Index 1, because b.txt comes after a.txt in the crawled list. The folder's total of 1
      // counts only a.txt's single byte.
      const sigio::SignFile& b = (*tree.Dir.Files)[1];
      EXPECT_EQ(b.Path, "b.txt");
      EXPECT_EQ(b.Signature.Signature, "");
      EXPECT_EQ(b.Bytes, 0);
      EXPECT_EQ(tree.Dir.Bytes, 1);
    }

    // A single-file target returns the open error itself with either family.
    MaybeError singleError = family.sign(single, out, fs);
    ASSERT_TRUE(singleError.has_value());
    EXPECT_EQ(singleError->message, "open /one.txt: No such file or directory");
    EXPECT_EQ(single.File.Signature.Signature, "");
  }
}

TEST(ChangingFiles, AFileThatGrowsOrShrinksAfterTheCrawlIsSignedAsItIsRead) {
  // 3 << 20 is 3145728 'g' bytes, plus "tail" for 3145732 bytes, enough to take several reads. The
  // next two cases leave the file shorter than it was when crawled.
  const std::vector<std::string> contents = {
      std::string(3 << 20, 'g') + "tail",  // several reads
      "",                                  // nothing left
      "x",
  };
  for (const Family& family : Families()) {
    for (const std::string& later : contents) {
      SCOPED_TRACE(std::string(family.name) + " " + std::to_string(later.size()));
      FakeFileSystem fs;
      fs.AddDir("/t");
      fs.AddFile("/t/f.bin", Content("as crawled"));
      sigio::SignInfo info = Crawled("/t", fs);
      // Rewrites the file after the crawl has recorded it with its "as crawled" content.
      fs.AddFile("/t/f.bin", Content(later));

      CapturingOutput out;
      ASSERT_EQ(family.sign(info, out, fs), std::nullopt);
      const auto [signature, bytes] = Steady(family, later);
      const sigio::SignFile& file = (*info.Dir.Files)[0];
      EXPECT_EQ(file.Bytes, static_cast<std::int64_t>(later.size()));
      EXPECT_EQ(file.Bytes, bytes);
      EXPECT_EQ(file.Signature.Signature, signature);
      EXPECT_EQ(info.Dir.Bytes, bytes);
    }
  }
}

// A file rewritten under the reader: the first read sees `before`; every
// later read sees `after` from the same offset on.
class RewrittenFile final : public platform::InputFile {
 public:
  RewrittenFile(std::string before, std::string after)
      : before_(std::move(before)), after_(std::move(after)) {}

  platform::ReadResult Read(std::span<std::byte> buffer) override {
    // Only the first call reads from `before_`, and every later call reads from `after_`. `pos_`
    // is shared, so `after_` is read from wherever `before_` left off.
    const std::string& now = reads_++ == 0 ? before_ : after_;
    platform::ReadResult r;
    // If `after_` is shorter than the offset already read, nothing is copied. For example, when
    // the first read takes `kReadChunk` bytes and `after_` holds half a chunk, n is 0 and the
    // signer has seen only the first chunk.
    const std::size_t n = pos_ < now.size() ? std::min(buffer.size(), now.size() - pos_) : 0;
    std::memcpy(buffer.data(), now.data() + pos_, n);
    pos_ += n;
    r.count = n;
    // End of file is reported only when a non-empty buffer gets no bytes. A zero-length request
    // returns count 0 without it.
    if (n == 0 && !buffer.empty()) r.status = platform::ReadResult::Status::EndOfFile;
    return r;
  }

 private:
  std::string before_;
  std::string after_;
  std::size_t pos_ = 0;
  int reads_ = 0;
};

// A file system whose one file is rewritten while it is read.
class RewritingFileSystem final : public platform::FileSystem {
 public:
  RewritingFileSystem(std::string before, std::string after)
      : before_(std::move(before)), after_(std::move(after)) {
    // Stat and List see the `before` content, so the crawl records its size.
    fake_.AddFile("/f.bin", Content(before_));
  }
  Result<platform::FileStatus> Stat(const std::string& path) const override {
    return fake_.Stat(path);
  }
  platform::Listing List(const std::string& path) const override { return fake_.List(path); }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string&) const override {
    // Each open starts a new reader at offset 0 with no reads counted.
    return std::unique_ptr<platform::InputFile>(new RewrittenFile(before_, after_));
  }

 private:
  FakeFileSystem fake_;
  std::string before_;
  std::string after_;
};

TEST(ChangingFiles, AFileRewrittenWhileItIsReadIsSignedOverTheBytesRead) {
  // The first read request takes exactly `first`.
  const std::size_t chunk = family::kReadChunk;  // one read request
  const std::string first(chunk, 'a');
  struct Case {
    const char* name;
    std::string after;
    std::string read;  // what the signer saw
  };
  // In the "grows" case, the second and third reads take a chunk and then 5 'b' bytes, for
  // 2·chunk+5 in all. In "shrinks after more was read", the read at offset chunk gets only "bc".
  const std::vector<Case> cases = {
      {"grows", first + std::string(chunk + 5, 'b'), first + std::string(chunk + 5, 'b')},
      {"shrinks below the offset", first.substr(0, chunk / 2), first},
      {"shrinks after more was read", first + "bc", first + "bc"},
  };
  for (const Family& family : Families()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(family.name) + " " + c.name);
      RewritingFileSystem fs(first, c.after);
      sigio::SignInfo info = Crawled("/f.bin", fs);
      CapturingOutput out;
      ASSERT_EQ(family.sign(info, out, fs), std::nullopt);
      const auto [signature, bytes] = Steady(family, c.read);
      EXPECT_EQ(info.File.Bytes, static_cast<std::int64_t>(c.read.size()));
      EXPECT_EQ(info.File.Signature.Signature, signature);
    }
  }
}

}  // namespace
}  // namespace quillet
