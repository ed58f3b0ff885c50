// A manifest read in pieces from its file decodes exactly as the whole
// document does, and a read that fails part-way is its own error.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sigio/manifest.h"
#include "sigio/manifest_fixtures.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/paced_file.h"

namespace quillet::sigio {
namespace {

using testing::Content;
using testing::FakeFileSystem;

// Puts the file at one path in a fresh fake file system and reads it back with ReadManifest,
// passing piece as its piece size; nothing is shared between calls, so every read starts at the
// beginning of the file.
Result<SignInfo> ReadFrom(const FakeFileSystem::File& file, std::size_t piece) {
  FakeFileSystem fs;
  fs.AddFile("/m.json", file);
  auto opened = fs.OpenRead("/m.json");
  EXPECT_TRUE(opened.ok());
  return ReadManifest(*opened.value(), piece);
}

TEST(ReadManifest, DecodesAsTheWholeDocumentDoesWhateverThePieceSize) {
  const std::vector<std::string> documents = {
      EncodeManifest(fixtures::FileManifestInfo()),
      EncodeManifest(fixtures::DirManifestInfo()),
      EncodeManifest(fixtures::ChainInfo(200)),
      R"({"Sort": "A", "sort": "B", "Dir": {"Files": [null, {"Path": "b"}]}})",
      // Errors: wrong types, an Err that is not null, a number beyond 64
      // bits, a document cut short, trailing text, an empty file.
      R"({"Dir": {"Files": [{"Bytes": "12"}]}})",
      R"({"Err": {}})",
      R"({"File": {"Bytes": 18446744073709551616}})",
      R"({"Dir": {"Files": [{"Path": "a")",
      R"({} x)",
      "",
  };
  for (const std::string& json : documents) {
    SCOPED_TRACE(json.substr(0, 60));
    const Result<SignInfo> whole = DecodeManifest(json);
    // One byte splits every key, number and escape, three bytes cut tokens at shifting points, and
    // 4096 bytes takes each short document in a single read.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(piece);
      const Result<SignInfo> read = ReadFrom(Content(json), piece);
      // Success must agree before values are compared, and a failing document must fail with
      // exactly the message DecodeManifest gives, so reading in pieces may not change the wording
      // of an error.
      ASSERT_EQ(read.ok(), whole.ok());
      if (whole.ok()) {
        EXPECT_EQ(read.value(), whole.value());
      } else {
        EXPECT_EQ(read.error().message, whole.error().message);
      }
    }
  }
}

TEST(ReadManifest, AReadThatFailsIsTheErrorWithOrWithoutData) {
  const std::string json = EncodeManifest(fixtures::DirManifestInfo());
  for (bool withData : {false, true}) {
    SCOPED_TRACE(withData);
    FakeFileSystem::File file = Content(json);
    // The read fails half-way through the document, after the reader has taken part of it, so the
    // read error must win over whatever error the unfinished text would give; withData decides
    // whether the failing read also hands back bytes.
    file.failAt = json.size() / 2;
    file.failWithData = withData;
    file.readError = "read /m.json: input/output error";
    const Result<SignInfo> read = ReadFrom(file, 4096);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, "read /m.json: input/output error");
  }
}

TEST(ReadManifest, ShortEmptyAndStuckReadsGiveTheWholeDocumentOrAnError) {
  const std::string json = EncodeManifest(fixtures::DirManifestInfo());
  const Result<SignInfo> whole = DecodeManifest(json);
  ASSERT_TRUE(whole.ok());
  struct Case {
    std::vector<std::size_t> pieces;
    testing::EndOfFile end;
  };
  // Each case sets the sizes of the reads the paced file gives and how it reports the end;
  // zero-size reads before the data is done must not cut the document short.
  const std::vector<Case> cases = {
      {{1}, testing::EndOfFile::OnAnEmptyRead},
      {{3, 0, 0, 7}, testing::EndOfFile::WithTheLastBytes},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4096}, testing::EndOfFile::OnAnEmptyRead},
  };
  for (const Case& c : cases) {
    testing::PacedFileSystem fs;
    fs.content = json;
    fs.pieces = c.pieces;
    fs.endOfFile = c.end;
    auto opened = fs.OpenRead("/m.json");
    const Result<SignInfo> read = ReadManifest(*opened.value(), 64);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(EncodeManifest(read.value()), EncodeManifest(whole.value()));
  }
  // A reader that stops delivering in the middle is an error, not a hang.
  testing::PacedFileSystem stuck;
  stuck.content = json;
  // Delivery stops at the middle of the document, and ReadManifest must return the no-progress
  // error instead of waiting.
  stuck.stuckAt = json.size() / 2;
  auto opened = stuck.OpenRead("/m.json");
  const Result<SignInfo> read = ReadManifest(*opened.value(), 64);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "read: no progress");
}

}  // namespace
}  // namespace quillet::sigio
