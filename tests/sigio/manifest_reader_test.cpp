/*
 * Tests DecodeManifest on EncodeManifest output and on hand-written JSON: round trips, key
 * matching that ignores letter case, unknown members that are ignored, how null and repeated
 * members resolve, and how list entries that hold nothing are kept as counts in EmptyFiles and
 * EmptyDirs instead of records. The rest checks the error messages for values of the wrong kind,
 * for malformed JSON, for very long values and for nesting past 10000 levels. Each message must be
 * a non-fatal error on a single line of valid UTF-8 text, and it names the failing place as a
 * dotted path with list indices. The fixtures supply the sample trees, and they supply a runner
 * with a small stack, which shows that decoding a deep chain fits in 32 KiB.
 */
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sigio/manifest.h"
#include "sigio/manifest_fixtures.h"
#include "util/unicode.h"

namespace quillet::sigio {
namespace {

using fixtures::ChainDepth;
using fixtures::ChainInfo;
using fixtures::DirManifestInfo;
using fixtures::FileManifestInfo;
using fixtures::RunOnSmallStack;

// A failed decode is recorded as a test failure and gives a default SignInfo, so the caller's
// comparison fails as well and nothing reads a missing value.
SignInfo MustDecode(std::string_view json) {
  Result<SignInfo> r = DecodeManifest(json);
  EXPECT_TRUE(r.ok()) << r.error().message;
  return r.ok() ? std::move(r).value() : SignInfo{};
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    // U+FFFD spelled out in the text takes three bytes, so only a single byte that DecodeAt had to
    // replace makes the text invalid.
    if (unicode::DecodeAt(text, pos, length) == 0xFFFD && length == 1) return false;
    pos += length;
  }
  return true;
}

// The message of a decoding that must fail; messages are printable lines.
std::string DecodeError(std::string_view json) {
  Result<SignInfo> r = DecodeManifest(json);
  // A decode that succeeds gives a text that matches no expected message, so the caller's EXPECT
  // fails with a readable value.
  if (r.ok()) return "(decoded without error)";
  EXPECT_FALSE(r.error().IsFatal());
  EXPECT_TRUE(IsValidUtf8(r.error().message));
  EXPECT_EQ(r.error().message.find('\n'), std::string::npos);
  return r.error().message;
}

// Every member key of the writer's layout (a quoted text followed by ": ")
// passed through `change`.
template <class Change>
std::string ChangeKeys(const std::string& manifest, Change change) {
  std::string out;
  std::size_t pos = 0;
  // The loop works line by line. A key is the text between the first non-blank '"' and the first
  // "\": " on that line; for example, in   "SignType": "file", that text is SignType. Any other
  // line is copied unchanged.
  while (pos < manifest.size()) {
    std::size_t end = manifest.find('\n', pos);
    if (end == std::string::npos) end = manifest.size();
    std::string line = manifest.substr(pos, end - pos);
    const std::size_t open = line.find_first_not_of(' ');
    const std::size_t close = line.find("\": ");
    if (open != std::string::npos && line[open] == '"' && close != std::string::npos) {
      line = line.substr(0, open + 1) + change(line.substr(open + 1, close - open - 1)) +
             line.substr(close);
    }
    out += line;
    // A line break is put back after every line but the last, so the output differs from the input
    // only in its keys.
    if (end < manifest.size()) out += '\n';
    pos = end + 1;
  }
  return out;
}

TEST(DecodeManifest, RoundTripsWhatTheWriterWrote) {
  SignInfo special = DirManifestInfo();
  // Every character JSON must escape, the other control characters, U+2028 and U+2029, DEL and
  // multi-byte characters, all in one value.
  special.Include = "\"q\" \\ \b\f\n\r\t \x01\x1f <&> \u2028\u2029 \x7f é😀";
  special.File.Bytes = INT64_MIN;
  special.Dir.Bytes = INT64_MAX;
  (*special.Dir.Dirs)[1].Files.reset();  // absent lists below the top stay absent
  (*special.Dir.Dirs)[1].Dirs.reset();
  special.Validated = true;

  // SignInfo{} is in the list too, so a record whose fields are all empty also survives the round
  // trip.
  for (const SignInfo& info : {FileManifestInfo(), DirManifestInfo(), special, SignInfo{}}) {
    SCOPED_TRACE(info.SignType + " " + info.Include);
    const std::string text = EncodeManifest(info);
    const SignInfo back = MustDecode(text);
    EXPECT_TRUE(back == info);
    // The second encoding must be the same bytes as the first, so what the decoder builds back is
    // what the writer took in.
    EXPECT_EQ(EncodeManifest(back), text);
  }
}

TEST(DecodeManifest, InvalidUtf8ComesBackAsOneReplacementPerByte) {
  SignInfo info = FileManifestInfo();
  info.File.Path = "a\xe2\x82" "b\xff";
  // "\xe2\x82" is a three-byte sequence cut short, and it gives two replacements, one for each
  // byte; "\xff" gives one.
  EXPECT_EQ(MustDecode(EncodeManifest(info)).File.Path, "a\uFFFD\uFFFD" "b\uFFFD");
}

TEST(DecodeManifest, KeysMatchRegardlessOfLetterCase) {
  for (const SignInfo& info : {FileManifestInfo(), DirManifestInfo()}) {
    SCOPED_TRACE(info.SignType);
    const std::string text = EncodeManifest(info);
    const std::string lower = ChangeKeys(text, [](std::string key) {
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return key;
    });
    // This shows the keys really were changed; otherwise the case test would prove nothing.
    ASSERT_NE(lower, text);
    EXPECT_TRUE(MustDecode(lower) == info);
    const std::string upper = ChangeKeys(text, [](std::string key) {
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return key;
    });
    EXPECT_TRUE(MustDecode(upper) == info);
  }
}

TEST(DecodeManifest, IgnoresExtraMembersAtEveryLevel) {
  const SignInfo info = DirManifestInfo();
  const std::string text = EncodeManifest(info);
  // After every "{" that opens an object, an unknown member whose value holds
  // every kind of JSON value, including keys that are fields elsewhere.
  const std::string extra =
      R"("Extra": {"Path": 5, "Files": {"x": [1, -2.5e3, "s", true, null, [[{}]]]}}, "Err2": "x", )";
  std::string noisy;
  std::size_t objects = 0;
  for (char c : text) {
    noisy += c;
    if (c == '{') {
      noisy += extra;
      ++objects;
    }
  }
  ASSERT_EQ(objects, 18u);  // every record, list elements included
  EXPECT_TRUE(MustDecode(noisy) == info);
}

TEST(DecodeManifest, MissingMembersLeaveFieldsEmpty) {
  EXPECT_TRUE(MustDecode("{}") == SignInfo{});
  EXPECT_TRUE(MustDecode(R"({"Err": null})") == SignInfo{});

  // Dirs [{}] holds only an entry with nothing in it; Files [{"Bytes": 7}] holds a value, so it
  // stays a record.
  const SignInfo info = MustDecode(R"({"Dir": {"Path": "p", "Dirs": [{}], "Files": [{"Bytes": 7}]}})");
  SignInfo expected;
  expected.Dir.Path = "p";
  // An element that holds nothing (its own lists absent) is kept as a count.
  expected.Dir.Dirs.emplace();
  // {0, 1} means one empty entry before record 0 of a list that has no records.
  expected.Dir.EmptyDirs = {{0, 1}};
  expected.Dir.Files.emplace(1);
  (*expected.Dir.Files)[0].Bytes = 7;
  EXPECT_TRUE(info == expected);
}

// Entries that hold nothing cost a count, not a record each, wherever they
// stand; written again they come back as they were read.
TEST(DecodeManifest, EntriesThatHoldNothingAreCountedInTheirPlaces) {
  const SignInfo info = MustDecode(
      R"({"Dir": {"Files": [{}, null, {"Path": "a"}, {"Bytes": 0, "x": 1}, {"Path": "b"}, {}],)"
      R"( "Dirs": [{"Path": "d", "Files": [{}]}, {}, {"Files": []}]}})");
  ASSERT_TRUE(info.Dir.Files.has_value());
  ASSERT_EQ(info.Dir.Files->size(), 2u);
  EXPECT_EQ((*info.Dir.Files)[0].Path, "a");
  // Each pair is {index of the next kept record, run of empty entries}: two before "a", one before
  // "b" ({"Bytes": 0, "x": 1} holds only a default and an unknown member), and one after the last
  // record, at index 2.
  EXPECT_EQ(info.Dir.EmptyFiles, (std::vector<EmptyEntries>{{0, 2}, {1, 1}, {2, 1}}));
  // A present list is something: {"Files": []} stays a record.
  ASSERT_EQ(info.Dir.Dirs->size(), 2u);
  // {} stands before the second record, so it is counted as {1, 1}; {"Files": []} is kept because
  // its list is present.
  EXPECT_EQ(info.Dir.EmptyDirs, (std::vector<EmptyEntries>{{1, 1}}));
  EXPECT_EQ((*info.Dir.Dirs)[0].EmptyFiles, (std::vector<EmptyEntries>{{0, 1}}));
  EXPECT_TRUE((*info.Dir.Dirs)[0].Files->empty());

  // Every entry is in its place when the record is written again.
  const std::string again = EncodeManifest(info);
  EXPECT_TRUE(MustDecode(again) == info);
  std::vector<std::string> paths;
  // EntryCursor merges the records with the counted empty entries and returns them in document
  // order, where each empty entry is a default SignFile.
  EntryCursor<SignFile> files(*info.Dir.Files, info.Dir.EmptyFiles);
  while (const SignFile* f = files.Next()) paths.push_back(f->Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "", "a", "", "b", ""}));

  // A list named again, or made null, drops the counts with its elements.
  SignInfo replaced = MustDecode(R"({"Dir": {"Files": [{}, {}], "files": [{"Path": "c"}]}})");
  EXPECT_TRUE(replaced.Dir.EmptyFiles.empty());
  replaced = MustDecode(R"({"Dir": {"Dirs": [{}], "dirs": null}})");
  EXPECT_TRUE(replaced == SignInfo{});

  // An error names an element by its place in the document.
  EXPECT_EQ(DecodeManifest(R"({"Dir": {"Files": [{}, null, 5]}})").error().message,
            "decoding manifest: Dir.Files[2]: expected an object, got 5");
}

TEST(DecodeManifest, NullAndRepeatedMembers) {
  struct Case {
    const char* name;
    const char* json;
    SignInfo expected;
  };
  // Builds an expected SignInfo from a default one by applying a single change.
  const auto with = [](auto change) {
    SignInfo info;
    change(info);
    return info;
  };
  const std::vector<Case> cases = {
      {"null leaves texts, numbers, booleans and records alone",
       R"({"SignType": null, "File": null, "Dir": {"Path": null, "Bytes": null},
           "Algorithm": {"UsedSecret": null}, "Validated": null})",
       SignInfo{}},
      {"null makes lists absent", R"({"Dir": {"Files": null, "Dirs": null}})", SignInfo{}},
      {"null after a list takes it away",
       R"({"Dir": {"Files": [{"Path": "a"}], "files": null}})", SignInfo{}},
      {"a list after null brings it back", R"({"Dir": {"Dirs": null, "Dirs": []}})",
       with([](SignInfo& i) { i.Dir.Dirs.emplace(); })},
      {"null after a value keeps the value", R"({"Sort": "ZIR", "sort": null})",
       with([](SignInfo& i) { i.Sort = "ZIR"; })},
      {"null element is an empty record", R"({"Dir": {"Files": [null, {"Path": "b"}]}})",
       with([](SignInfo& i) {
         i.Dir.Files.emplace(1);
         (*i.Dir.Files)[0].Path = "b";
         i.Dir.EmptyFiles = {{0, 1}};
       })},
      {"later member wins, exact key first", R"({"Sort": "A", "sort": "B"})",
       with([](SignInfo& i) { i.Sort = "B"; })},
      {"later member wins, case variant first", R"({"sort": "B", "Sort": "A", "SORT": "C"})",
       with([](SignInfo& i) { i.Sort = "C"; })},
      {"a repeated record is filled member by member",
       R"({"File": {"Path": "a", "Bytes": 1}, "file": {"Path": "b"}})",
       with([](SignInfo& i) {
         i.File.Path = "b";
         i.File.Bytes = 1;
       })},
      {"a repeated list is replaced whole",
       R"({"Dir": {"Files": [{"Path": "a"}, {"Path": "b"}], "Files": [{"Path": "c"}]}})",
       with([](SignInfo& i) { i.Dir.Files.emplace(1).front().Path = "c"; })},
      {"same name in different records",
       R"({"Algorithm": {"Algorithm": "CRC-32", "algorithm": "CRC-64/XZ"},
           "File": {"Signature": {"Signature": "AB", "Algorithm": "x"}}})",
       with([](SignInfo& i) {
         i.Algorithm.Algorithm = "CRC-64/XZ";
         i.File.Signature.Signature = "AB";
         i.File.Signature.Algorithm = "x";
       })},
      {"escapes in strings decode", R"({"Include": "\u0026\u003c\u003e\\\"\ud83d\ude00\u00e9"})",
       with([](SignInfo& i) { i.Include = "&<>\\\"😀é"; })},
      {"minus zero and the integer limits",
       R"({"File": {"Bytes": -0}, "Dir": {"Bytes": 9223372036854775807,
           "FileCount": -9223372036854775808}})",
       with([](SignInfo& i) {
         i.Dir.Bytes = INT64_MAX;
         i.Dir.FileCount = INT64_MIN;
       })},
      {"white space around the document", " \r\n\t{}\n\n ", SignInfo{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On failure the decoded result is written out again as text, to show what actually came back.
    EXPECT_TRUE(MustDecode(c.json) == c.expected) << EncodeManifest(MustDecode(c.json));
  }
}

TEST(DecodeManifest, RejectsWrongValuesWithTheirPlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Values are named by kind; strings are quoted and numbers are shown as written (1.0, 1e3). A
  // key written in another case is reported under its field name, as "err" becomes "Err".
  const std::vector<Case> cases = {
      {R"({"Err": {}})", "Err: expected null, got an object"},
      {R"({"Err": "boom"})", "Err: expected null, got the string \"boom\""},
      {R"({"err": []})", "Err: expected null, got an array"},
      {R"({"Err": false})", "Err: expected null, got false"},
      {R"({"Err": 0})", "Err: expected null, got 0"},
      {R"({"SignType": 1})", "SignType: expected a string, got 1"},
      {R"({"File": {"Path": {"a": 1}}})", "File.Path: expected a string, got an object"},
      {R"({"Algorithm": {"SASSeed": true}})", "Algorithm.SASSeed: expected a string, got true"},
      {R"({"File": {"Bytes": "12"}})",
       "File.Bytes: expected a whole number that fits in 64 bits, got the string \"12\""},
      {R"({"Dir": {"Files": [{}, null, {"Bytes": 1.5}]}})",
       "Dir.Files[2].Bytes: expected a whole number that fits in 64 bits, got 1.5"},
      {R"({"Dir": {"TotalFileCount": 1.0}})",
       "Dir.TotalFileCount: expected a whole number that fits in 64 bits, got 1.0"},
      {R"({"Dir": {"FileCount": 1e3}})",
       "Dir.FileCount: expected a whole number that fits in 64 bits, got 1e3"},
      {R"({"Dir": {"Bytes": 9223372036854775808}})",
       "Dir.Bytes: expected a whole number that fits in 64 bits, got 9223372036854775808"},
      {R"({"Dir": {"Bytes": -9223372036854775809}})",
       "Dir.Bytes: expected a whole number that fits in 64 bits, got -9223372036854775809"},
      {R"({"Dir": {"TotalDirCount": 123456789012345678901234567890}})",
       "Dir.TotalDirCount: expected a whole number that fits in 64 bits, got "
       "123456789012345678901234567890"},
      {R"({"Dir": {"Bytes": [1]}})",
       "Dir.Bytes: expected a whole number that fits in 64 bits, got an array"},
      {R"({"Validated": "false"})", "Validated: expected true or false, got the string \"false\""},
      {R"({"Algorithm": {"UsedSecret": 1}})", "Algorithm.UsedSecret: expected true or false, got 1"},
      {R"({"Dir": []})", "Dir: expected an object, got an array"},
      {R"({"Algorithm": "CRC-32"})", "Algorithm: expected an object, got the string \"CRC-32\""},
      {R"({"File": {"Signature": "AB"}})", "File.Signature: expected an object, got the string \"AB\""},
      {R"({"Dir": {"Dirs": {}}})", "Dir.Dirs: expected an array or null, got an object"},
      {R"({"Dir": {"Files": "a.txt"}})",
       "Dir.Files: expected an array or null, got the string \"a.txt\""},
      {R"({"Dir": {"Dirs": [{}, 5]}})", "Dir.Dirs[1]: expected an object, got 5"},
      {R"({"Dir": {"Dirs": [{"Dirs": [{}, {"Signature": {"Signature": 7}}]}]}})",
       "Dir.Dirs[0].Dirs[1].Signature.Signature: expected a string, got 7"},
      {R"({"dir": {"files": [{"BYTES": false}]}})",
       "Dir.Files[0].Bytes: expected a whole number that fits in 64 bits, got false"},
      {R"({"Extra": [1, 2], "Sort": 2})", "Sort: expected a string, got 2"},
      {"[]", "top level: expected an object, got an array"},
      {"null", "top level: expected an object, got null"},
      {R"("manifest")", "top level: expected an object, got the string \"manifest\""},
      {"42", "top level: expected an object, got 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(DecodeError(c.json), std::string("decoding manifest: ") + c.message);
  }
}

TEST(DecodeManifest, RejectsMalformedJson) {
  struct Case {
    const char* name;
    std::string json;
    const char* detail;  // part of the parser's text
  };
  const std::vector<Case> cases = {
      {"empty", "", "line 1, column 1"},
      {"trailing garbage", "{} x", "expected end of input"},
      {"two documents", "{}{}", "expected end of input"},
      {"trailing comma", "{\"SignType\": \"file\",}", "line 1, column 21"},
      {"unclosed object", "{\"Dir\": {\"Files\": []}", "unexpected end of input"},
      {"single quotes", "{'Sort': 'ZIR'}", "line 1, column 2"},
      {"comment", "{} // done", "line 1, column 4"},
      {"raw line feed in a string", "{\"Sort\": \"a\nb\"}", "control character"},
      {"raw invalid UTF-8 in a string", "{\"Sort\": \"a\xff\"}", "ill-formed UTF-8 byte; last read: '\"a\uFFFD'"},
      {"lone surrogate escape", "{\"Sort\": \"\\ud800\"}", "surrogate"},
      {"leading zero", "{\"Dir\": {\"Bytes\": 012}}", "line 1, column 21"},
      {"error on a later line", "{\n  \"Sort\": \"ZIR\",\n  \"Include\": x\n}", "line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = DecodeError(c.json);
    EXPECT_EQ(message.rfind("decoding manifest: malformed JSON: parse error at line ", 0), 0u)
        << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    // The parser's own "json.exception" tag must not reach the message; only its text about where
    // it failed may.
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
}

TEST(DecodeManifest, MessagesQuoteOnlyTheStartOfLongValues) {
  const std::string big(1024 * 1024, 'a');
  struct Case {
    const char* name;
    std::string json;
    const char* detail;
  };
  // The string is 1,048,576 bytes, yet the message is cut to its length and first characters and
  // stays under 250 bytes.
  const std::vector<Case> cases = {
      {"long string value", "{\"Err\": \"" + big + "\"}",
       "Err: expected null, got a string of 1048576 bytes starting \"aaaaaaaaaa"},
      {"long number", "{\"Dir\": {\"Bytes\": 0." + std::string(5000, '0') + "1}}",
       "Dir.Bytes: expected a whole number that fits in 64 bits, got 0.00000000000"},
      {"long number too large for any type",
       "{\"Dir\": {\"Bytes\": 1" + std::string(5000, '0') + "}}",
       "Dir.Bytes: expected a whole number that fits in 64 bits, got 10000000000"},
      {"unterminated long string", "{\"Sort\": \"" + big, "malformed JSON: parse error"},
      {"long number that overflows", "{\"Extra\": 1e" + std::string(5000, '9') + "}",
       "Extra: number out of range: 1e9999999999"},
      {"long unknown key over a deep value",
       "{\"" + big + "\": " + std::string(20000, '[') + std::string(20000, ']') + "}",
       "aaaaaaaa\"...: objects and arrays nested deeper than 10000 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = DecodeError(c.json);
    EXPECT_NE(message.find(c.detail), std::string::npos) << message.substr(0, 300);
    EXPECT_LT(message.size(), 250u) << message.substr(0, 300);
  }
}

// {"Dir": {"Dirs": [{"Dirs": [ ... {} ... ]}]}} with `depth` directories below the top.
std::string NestedDirs(std::size_t depth) {
  // For depth 2 the result is {"Dir": {"Dirs": [{"Dirs": [{}]}]}}.
  std::string json = "{\"Dir\": {";
  for (std::size_t i = 0; i < depth; ++i) json += "\"Dirs\": [{";
  for (std::size_t i = 0; i < depth; ++i) json += "}]";
  return json + "}}";
}

// A manifest holding `levels` nested arrays as the value of an unknown member.
std::string NestedArrays(std::size_t levels) {
  return "{\"Deep\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(DecodeManifest, NestingUpToTheLimitDecodesAndDeeperFailsCleanly) {
  // The top object and the Dir object take two levels, each directory below two more.
  // Reading needs no deep stack either: 4,999 nested directories in 32 KiB.
  const std::string deepest = NestedDirs(4999);
  std::optional<Result<SignInfo>> chain;
  auto work = [&] { chain.emplace(DecodeManifest(deepest)); };
  // The decode runs on a thread with a 32 KiB stack, so a decoder that recursed once per level
  // would not get through it.
  RunOnSmallStack(32 * 1024, work);
  ASSERT_TRUE(chain && chain->ok()) << chain->error().message;
  // The innermost directory holds nothing: it is counted in its parent.
  EXPECT_EQ(ChainDepth(chain->value().Dir), 4998u);
  // One top object plus 9999 arrays is 10000 levels, at the limit; NestedArrays(10000) makes 10001
  // levels and fails below.
  EXPECT_TRUE(MustDecode(NestedArrays(9999)) == SignInfo{});

  const std::string limit = "objects and arrays nested deeper than 10000 levels";
  struct Case {
    const char* name;
    std::string json;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"one level too many", NestedArrays(10000), "decoding manifest: Deep: "},
      {"100,000 arrays under an unknown key", NestedArrays(100000), "decoding manifest: Deep: "},
      {"unclosed deep arrays", "{\"Deep\": " + std::string(100000, '['), "decoding manifest: Deep: "},
      {"unknown key that needs quoting", "{\"x\\ny\\u00ff\": " + std::string(10001, '['),
       "decoding manifest: \"x\\nyÿ\": "},
      {"5,000 nested directories", NestedDirs(5000), "decoding manifest: Dir.Dirs[0].Dirs[0]"},
      {"20,000 nested directories", NestedDirs(20000), "decoding manifest: Dir.Dirs[0].Dirs[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = DecodeError(c.json);
    EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
    EXPECT_NE(message.find(limit), std::string::npos) << message;
    EXPECT_LT(message.size(), 400u) << message;
  }
}

TEST(DecodeManifest, LongPathsInMessagesKeepBothEnds) {
  std::string json = "{\"Dir\": {";
  // Each pass adds a Dirs list whose element 1 is opened, so the failing value lies 30 ".Dirs[1]"
  // steps below Dir.
  for (int i = 0; i < 30; ++i) json += "\"Dirs\": [{}, {";
  json += "\"Bytes\": \"x\"";
  const std::string seven = ".Dirs[1].Dirs[1].Dirs[1].Dirs[1].Dirs[1].Dirs[1].Dirs[1]";
  // The path keeps its first 7 steps and its last 7 and names the 16 between them: 7 + 16 + 7 =
  // 30.
  EXPECT_EQ(DecodeError(json), "decoding manifest: Dir" + seven + ".(16 more levels)" + seven +
                                   ".Bytes: expected a whole number that fits in 64 bits, got "
                                   "the string \"x\"");
}

}  // namespace
}  // namespace quillet::sigio
