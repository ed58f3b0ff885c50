/*
 * Checks the manifest writer: the exact text of a file manifest and of a directory manifest, null
 * for absent lists and brackets for empty ones, the full int64_t range, the escaping done by
 * AppendJsonString, a deep tree written within a small stack, and WriteManifest. The pieces
 * WriteManifest hands to its sink must join to the text EncodeManifest returns, and it must stop
 * at the first piece its sink refuses. The sample SignInfo values come from the fixtures.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sigio/manifest.h"
#include "sigio/manifest_fixtures.h"

namespace quillet::sigio {
namespace {

using fixtures::ChainDepth;
using fixtures::ChainInfo;
using fixtures::DirManifestInfo;
using fixtures::FileManifestInfo;
using fixtures::RunOnSmallStack;

TEST(EncodeManifest, FileManifestHasTheExactLayout) {
  const std::string expected = R"json({
  "SignType": "file",
  "File": {
    "Path": "C:\\Users\\Tom \u0026 Jerry\\\u003cnotes\u003e.txt",
    "Bytes": 1234,
    "Date": "1/2/2024",
    "Time": "03:04:05",
    "Signature": {
      "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
      "Algorithm": "SHA-256",
      "Signature": "cbf43926"
    }
  },
  "Dir": {
    "Path": "",
    "TotalFileCount": 0,
    "TotalDirCount": 0,
    "FileCount": 0,
    "Bytes": 0,
    "Files": null,
    "Dirs": null,
    "Date": "",
    "Time": "",
    "Signature": {
      "SigRef": "",
      "Algorithm": "",
      "Signature": ""
    }
  },
  "Algorithm": {
    "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
    "Algorithm": "CRC-16/SAS",
    "Type": "CRC",
    "UsedSecret": false,
    "SASSeed": "1D0F"
  },
  "Sort": "Quillet",
  "Include": "*.txt",
  "Exclude": "",
  "Validated": false,
  "Err": null
})json";
  EXPECT_EQ(EncodeManifest(FileManifestInfo()), expected);
}

// Each list and each object in it adds one level of indentation, and the directories whose lists
// are empty show [] rather than null.
TEST(EncodeManifest, DirectoryManifestNestsListsAndWritesEmptyOnesAsBrackets) {
  const std::string expected = R"json({
  "SignType": "directory",
  "File": {
    "Path": "",
    "Bytes": 0,
    "Date": "",
    "Time": "",
    "Signature": {
      "SigRef": "",
      "Algorithm": "",
      "Signature": ""
    }
  },
  "Dir": {
    "Path": "/data/top",
    "TotalFileCount": 3,
    "TotalDirCount": 4,
    "FileCount": 2,
    "Bytes": 30,
    "Files": [
      {
        "Path": "a.txt",
        "Bytes": 10,
        "Date": "1/2/2024",
        "Time": "03:04:05",
        "Signature": {
          "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
          "Algorithm": "SHA-256",
          "Signature": "aa"
        }
      },
      {
        "Path": "b.txt",
        "Bytes": 11,
        "Date": "1/2/2024",
        "Time": "03:04:05",
        "Signature": {
          "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
          "Algorithm": "SHA-256",
          "Signature": "bb"
        }
      }
    ],
    "Dirs": [
      {
        "Path": "sub1",
        "TotalFileCount": 1,
        "TotalDirCount": 1,
        "FileCount": 1,
        "Bytes": 9,
        "Files": [
          {
            "Path": "c.txt",
            "Bytes": 9,
            "Date": "1/2/2024",
            "Time": "03:04:05",
            "Signature": {
              "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
              "Algorithm": "SHA-256",
              "Signature": "cc"
            }
          }
        ],
        "Dirs": [
          {
            "Path": "sub1/deep",
            "TotalFileCount": 0,
            "TotalDirCount": 0,
            "FileCount": 0,
            "Bytes": 0,
            "Files": [],
            "Dirs": [],
            "Date": "",
            "Time": "",
            "Signature": {
              "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
              "Algorithm": "SHA-256",
              "Signature": "DEEP"
            }
          }
        ],
        "Date": "",
        "Time": "",
        "Signature": {
          "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
          "Algorithm": "SHA-256",
          "Signature": "SUB1"
        }
      },
      {
        "Path": "sub2",
        "TotalFileCount": 0,
        "TotalDirCount": 0,
        "FileCount": 0,
        "Bytes": 0,
        "Files": [],
        "Dirs": [],
        "Date": "",
        "Time": "",
        "Signature": {
          "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
          "Algorithm": "SHA-256",
          "Signature": "SUB2"
        }
      }
    ],
    "Date": "12/31/2023",
    "Time": "23:59:59",
    "Signature": {
      "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
      "Algorithm": "SHA-256",
      "Signature": "TOP"
    }
  },
  "Algorithm": {
    "SigRef": "0f8fad5b-d9cb-469f-a165-70867728950e",
    "Algorithm": "SHA-256",
    "Type": "HASH",
    "UsedSecret": true,
    "SASSeed": ""
  },
  "Sort": "ZIR",
  "Include": "",
  "Exclude": "*.tmp",
  "Validated": false,
  "Err": null
})json";
  EXPECT_EQ(EncodeManifest(DirManifestInfo()), expected);
}

TEST(EncodeManifest, EmptyTopDirectoryWritesBracketsAndAbsentListsWriteNull) {
  SignInfo info;
  info.SignType = "directory";
  info.Dir = NewSignDir();
  // NewSignDir gives lists that are present and empty, which print as []; the default SignDir
  // pushed into Dirs has absent lists, which print as null at eight spaces because it sits two
  // levels deeper.
  info.Dir.Dirs.emplace().push_back(SignDir{});  // a child whose lists are absent
  const std::string out = EncodeManifest(info);
  EXPECT_NE(out.find("    \"Files\": [],\n    \"Dirs\": [\n      {\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        \"Files\": null,\n        \"Dirs\": null,\n"), std::string::npos)
      << out;

  // Replacing Dir drops the child, so both top lists are present and empty again.
  info.Dir = NewSignDir();
  EXPECT_NE(EncodeManifest(info).find("    \"Files\": [],\n    \"Dirs\": [],\n"), std::string::npos);
}

TEST(EncodeManifest, NumbersCoverTheWholeSignedRange) {
  SignInfo info;
  // INT64_MIN has no positive counterpart in int64_t, so both ends of the range are checked digit
  // for digit.
  info.File.Bytes = INT64_MIN;
  info.Dir.Bytes = INT64_MAX;
  const std::string out = EncodeManifest(info);
  EXPECT_NE(out.find("\"Bytes\": -9223372036854775808,\n"), std::string::npos);
  EXPECT_NE(out.find("\"Bytes\": 9223372036854775807,\n"), std::string::npos);
}

TEST(AppendJsonString, EscapesEachSpecialClass) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view out;  // without the surrounding quotes
  };
  using namespace std::string_view_literals;
  const std::vector<Case> cases = {
      {"plain text", "Hello, world! ~`'", "Hello, world! ~`'"},
      {"empty", "", ""},
      {"quote and backslash", R"(say "C:\dir\")", R"(say \"C:\\dir\\\")"},
      {"short escapes", "\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {"other controls", "\x00\x01\x1a\x1f"sv, R"(\u0000\u0001\u001a\u001f)"},
      {"html characters", "<a href>&amp;", R"(\u003ca href\u003e\u0026amp;)"},
      {"delete stays", "a\x7f" "b", "a\x7f" "b"},
      {"line and paragraph separators", "a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
      {"neighbours of the separators stay", "\u2027\u202a", "\u2027\u202a"},
      {"valid multibyte stays", "é日😀\uFFFD", "é日😀\uFFFD"},
      {"lone continuation byte", "a\x80z", R"(a\ufffdz)"},
      {"bytes never valid", "\xfe\xff\xc0\xc1\xf5", R"(\ufffd\ufffd\ufffd\ufffd\ufffd)"},
      {"overlong slash", "\xc0\xaf", R"(\ufffd\ufffd)"},
      {"overlong three-byte", "\xe0\x80\xaf", R"(\ufffd\ufffd\ufffd)"},
      {"truncated at the end", "x\xe2\x82", R"(x\ufffd\ufffd)"},
      {"truncated before ASCII", "\xe2\x82" "A", R"(\ufffd\ufffdA)"},
      {"truncated four-byte before valid", "\xf0\x9f\x98" "é", R"(\ufffd\ufffd\ufffdé)"},
      {"surrogate half", "\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"escapes after invalid bytes", "\xff<\"", R"(\ufffd\u003c\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix shows that AppendJsonString adds the quoted text after existing content instead
    // of replacing it.
    std::string out = "key: ";  // appends after what is there
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, "key: \"" + std::string(c.out) + "\"");
  }
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // The search restarts one character after each match, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

TEST(EncodeManifest, DeepTreeNeedsNoDeepStack) {
  // A writer that recursed once per level would need far more than 32 KiB here.
  constexpr std::size_t kDepth = 1000;
  const SignInfo info = ChainInfo(kDepth);
  std::string text;
  auto work = [&] { text = EncodeManifest(info); };
  RunOnSmallStack(32 * 1024, work);

  // A chain of kDepth levels must open kDepth non-empty Dirs lists and exactly one empty one, the
  // innermost.
  EXPECT_EQ(Count(text, "\"Dirs\": [\n"), kDepth);
  EXPECT_EQ(Count(text, "\"Dirs\": [],\n"), 1u);
  // The innermost directory's signature and then the directory itself (at
  // level 1 + 2 * kDepth) close, then its parent's list; the parent's next
  // member follows.
  const auto indent = [](std::size_t level) { return std::string(2 * level, ' '); };
  // Each level adds two indentation levels, one for the Dirs list and one for the object in it, on
  // top of level 1 for the Dir member; for kDepth 1 this gives level 3, the six spaces before a
  // child's braces in the directory layout above.
  const std::size_t inner = 1 + 2 * kDepth;
  // The junction starts at the signature's closing brace, whose own indentation is left out, and
  // must occur once, where the deepest directory hands back to its parent.
  const std::string junction = "}\n" + indent(inner) + "}\n" +
                               indent(inner - 1) + "],\n" + indent(inner - 1) + "\"Date\": \"\",\n";
  EXPECT_EQ(Count(text, junction), 1u);
  // What follows the outermost closing does not depend on depth, so the last 200 characters must
  // match those of a one-level chain.
  EXPECT_EQ(text.substr(text.size() - 200),
            EncodeManifest(ChainInfo(1)).substr(EncodeManifest(ChainInfo(1)).size() - 200));
}

}  // namespace
}  // namespace quillet::sigio

namespace quillet::sigio {
namespace {

TEST(WriteManifest, HandsOnTheSameBytesInPiecesOfAnySize) {
  for (const SignInfo& info : {fixtures::FileManifestInfo(), fixtures::DirManifestInfo(),
                               fixtures::ChainInfo(300)}) {
    const std::string whole = EncodeManifest(info);
    // Chunks of 1 and 7 bytes split nearly every line, 4096 splits the larger documents, and 1 MiB
    // may exceed the whole text, in which case a single piece is allowed.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE(chunk);
      std::string joined;
      std::size_t pieces = 0;
      std::size_t largest = 0;
      ASSERT_FALSE(WriteManifest(
          info,
          [&](std::string_view piece) -> MaybeError {
            joined += piece;
            ++pieces;
            largest = std::max(largest, piece.size());
            // Returning no error accepts the piece; WriteManifest itself returns an empty
            // MaybeError once every piece is accepted.
            return std::nullopt;
          },
          chunk));
      EXPECT_EQ(joined, whole);
      // A piece outgrows the size asked for by one unit of the layout at most
      // (a text, or the indentation of a deep line).
      EXPECT_LT(largest, chunk + 8192);
      if (chunk < whole.size()) {
        EXPECT_GT(pieces, 1u);
      }
    }
  }
}

TEST(WriteManifest, StopsAtThePieceTheSinkRefuses) {
  int calls = 0;
  const MaybeError err = WriteManifest(
      fixtures::DirManifestInfo(),
      [&](std::string_view) -> MaybeError {
        // The third piece is refused; calls staying at 3 shows that no piece follows a refusal,
        // and the message must come back unchanged.
        if (++calls == 3) return Error::Failure("write m.txt: No space left on device");
        return std::nullopt;
      },
      64);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "write m.txt: No space left on device");
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace quillet::sigio
