// Reading checksum lists: every form the common tools write, and every way
// a line can be wrong, with the line number in the message.

#include "sums/list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sums/line.h"

namespace quillet::sums {
namespace {

// Only the digit counts matter here: 32, 40, 64 and 56. The reader names an untagged digest by its
// length, so 32 and 40 name one algorithm each, while 64 and 56 fit several and need --hash.
const std::string kMd5 = "0cc175b9c0f1b6a831c399e269772661";
const std::string kSha1 = "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8";
const std::string kSha256 = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const std::string kSha224 = "abd37534c7d9a2efb9465de931cd7055ffdb8879563ae98078d6d6d5";

// Each row reads one list text and expects ListedFile entries made of the line number, the digest
// name, the file name and the digest in lower case, so the upper-case row still expects kMd5.
TEST(ReadList, EveryFormTheCommonToolsWrite) {
  struct Row {
    std::string name;
    std::string text;
    // The name given with --hash, or empty when none is given.
    std::string digestName;  // --hash
    std::vector<ListedFile> files;
  };
  const std::vector<Row> rows = {
      {"md5sum", kMd5 + "  a.txt\n", "", {{1, "MD5", "a.txt", kMd5}}},
      {"binary mode", kSha1 + " *a b.txt\n", "", {{1, "SHA1", "a b.txt", kSha1}}},
      {"one blank", kMd5 + " a.txt\n", "", {{1, "MD5", "a.txt", kMd5}}},
      {"a name beginning with a blank keeps it",
       kMd5 + "   a.txt\n",
       "",
       {{1, "MD5", " a.txt", kMd5}}},
      {"a name beginning with a parenthesis", kMd5 + "  (a) b\n", "", {{1, "MD5", "(a) b", kMd5}}},
      {"upper-case digest", "0CC175B9C0F1B6A831C399E269772661  a\n", "", {{1, "MD5", "a", kMd5}}},
      {"a length that fits several, named",
       kSha256 + "  a\n",
       "SHA256",
       {{1, "SHA256", "a", kSha256}}},
      {"the same length as SHA3", kSha256 + "  a\n", "SHA3-256", {{1, "SHA3-256", "a", kSha256}}},
      {"tagged", "SHA256 (a.txt) = " + kSha256 + "\n", "", {{1, "SHA256", "a.txt", kSha256}}},
      {"tagged with the tag padded (rhash)",
       "MD5   (a.txt) = " + kMd5 + "\n",
       "",
       {{1, "MD5", "a.txt", kMd5}}},
      {"tagged SHA-2 spelling",
       "SHA-224 (a) = " + kSha224 + "\n",
       "",
       {{1, "SHA224", "a", kSha224}}},
      {"tagged SHA3", "SHA3-224 (a) = " + kSha224 + "\n", "", {{1, "SHA3-224", "a", kSha224}}},
      {"the tag wins over --hash",
       "SHA3-224 (a) = " + kSha224 + "\n",
       "SHA224",
       {{1, "SHA3-224", "a", kSha224}}},
      {"a name holding ') = '", "MD5 (x) = y) = " + kMd5 + "\n", "", {{1, "MD5", "x) = y", kMd5}}},
      {"escaped names",
       "\\" + kMd5 + "  a\\\\b\\nc\n\\MD5 (d\\\\) = " + kMd5 + "\n",
       "",
       {{1, "MD5", "a\\b\nc", kMd5}, {2, "MD5", "d\\", kMd5}}},
      {"an unescaped backslash stays", kMd5 + "  a\\nb\n", "", {{1, "MD5", "a\\nb", kMd5}}},
      {"an escaped carriage return", "\\" + kMd5 + "  a\\rb\n", "", {{1, "MD5", "a\rb", kMd5}}},
      {"CRLF, comments, blank lines and a last line without its feed",
       "# made by hand\r\n\r\n" + kMd5 + "  a\r\n   \n" + kSha1 + "  b",
       "",
       {{3, "MD5", "a", kMd5}, {5, "SHA1", "b", kSha1}}},
      {"two digests of one file",
       "MD5 (a) = " + kMd5 + "\nSHA1 (a) = " + kSha1 + "\n",
       "",
       {{1, "MD5", "a", kMd5}, {2, "SHA1", "a", kSha1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The whole list text is read in one call, with --hash applying only to untagged lines.
    Result<std::vector<ListedFile>> read = ReadList(row.text, row.digestName);
    // ASSERT returns from the whole test body, so the first failing row also skips every row after
    // it.
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value(), row.files);
  }
}

// Each row gives a list that must be refused and the start of the message that must come back.
TEST(ReadList, AWrongLineIsAnErrorNamingIt) {
  struct Row {
    std::string text;
    std::string digestName;
    std::string message;
  };
  const std::string ok = kMd5 + "  fine\n";
  // The backslash rows give only the shared start of their message, since the escapes the message
  // then lists are not pinned here.
  const std::vector<Row> rows = {
      {ok + "nonsense\n", "", "line 2: not a checksum line"},
      {ok + kMd5 + "\n", "", "line 2: not a checksum line"},
      {ok + kMd5 + "  \n", "", "line 2: the line names no file"},
      {ok + "0cc1zz  a\n", "", "line 2: not a checksum line"},
      {ok + "abcd  a\n", "",
       "line 2: a digest of 4 hexadecimal digits is none that quillet can check"},
      {kSha256 + "  a\n", "",
       "line 1: a digest of 64 hexadecimal digits may be SHA256, SHA512-256 or SHA3-256: name it "
       "with --hash"},
      {kSha224 + "  a\n", "",
       "line 1: a digest of 56 hexadecimal digits may be SHA224, SHA512-224 or SHA3-224: name it "
       "with --hash"},
      // --hash names the digest of every untagged line.
      {kSha1 + "  a\n" + kSha256 + "  b\n", "SHA1",
       "line 2: a SHA1 digest has 40 hexadecimal digits, not 64"},
      {"BLAKE2B (a) = " + kMd5 + "\n", "", "line 1: BLAKE2B is not a digest quillet can check"},
      {"SHA256 (a) = " + kMd5 + "\n", "",
       "line 1: a SHA256 digest has 64 hexadecimal digits, not 32"},
      {"MD5 (a) " + kMd5 + "\n", "", "line 1: not a checksum line"},
      {"MD5 () = " + kMd5 + "\n", "", "line 1: the line names no file"},
      {"\\" + kMd5 + "  a\\tb\n", "", "line 1: a backslash in the name stands for none of"},
      {"\\" + kMd5 + "  a\\\n", "", "line 1: a backslash in the name stands for none of"},
      {"# nothing\n\n", "", "the list names no file"},
      {"", "", "the list names no file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Result<std::vector<ListedFile>> read = ReadList(row.text, row.digestName);
    ASSERT_FALSE(read.ok());
    // rfind(prefix, 0) == 0 tests whether the message starts with the expected text, so rows may
    // give just a prefix.
    EXPECT_EQ(read.error().message.rfind(row.message, 0), 0u) << read.error().message;
  }
}

// Round trip: a name written by Line in either format must come back unchanged from ReadList,
// including names with backslashes, line feeds, carriage returns, ") = " and a leading blank.
TEST(Line, EscapedNamesReadBackAsWritten) {
  const std::vector<std::string> names = {"plain",   "a b",       "back\\slash", "line\nfeed",
                                          "\\\n\\",  "tab\there", "x) = y",      "cr\rname",
                                          "(paren)", "(a) = b",   " lead"};
  for (Format format : {Format::Gnu, Format::Bsd}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // The digest goes in upper case and comes back as the lower-case kMd5.
      const std::string line = Line(format, "MD5", "0CC175B9C0F1B6A831C399E269772661", name);
      EXPECT_EQ(line.back(), '\n');
      // Names holding a line feed must be escaped, or the single written line would split into
      // two.
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line per name";
      Result<std::vector<ListedFile>> read = ReadList(line, "");
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(read.value(), (std::vector<ListedFile>{{1, "MD5", name, kMd5}}));
    }
  }
  // For example, a backslash in a GNU-style name doubles and the line gains a leading backslash.
  EXPECT_EQ(Line(Format::Gnu, "SHA1", kSha1, "a\\b"), "\\" + kSha1 + "  a\\\\b\n");
  // In the tagged form, the leading backslash comes before the tag and the line feed becomes "\n".
  EXPECT_EQ(Line(Format::Bsd, "SHA3-224", kSha224, "a\nb"),
            "\\SHA3-224 (a\\nb) = " + kSha224 + "\n");
}

}  // namespace
}  // namespace quillet::sums
