/*
 * Checks the command-line text helpers, each through a table of cases with SCOPED_TRACE so that a
 * failing row names its input. The helpers are the echoed argument line with the hash secret
 * masked, the program name taken from a path, the error prefix that indents later lines, string
 * quoting with escapes, edit-distance suggestions, and the Run methods that set only their own
 * command's flag in a Context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/quote.h"
#include "cli/suggest.h"

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

// The first word is the invocation path and is never read as an option, and nothing after "--" is
// an option. The "=" form is masked even when its value is empty. The separate form masks the next
// word unless that word is an option, "--" or absent. A lone "-" counts as a value and is masked,
// while "-h" is an option and stays. Masking does not depend on the parser accepting the line.
TEST(EchoLine, MasksTheSecretInBothForms) {
  struct Case {
    Args argv;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, "[]"},
      {{"quillet"}, "[quillet]"},
      {{"C:/bin/q.exe", "sign", "--crc", "CRC-32", "a b"}, "[C:/bin/q.exe sign --crc CRC-32 a b]"},
      {{"q", "sign", "--hashSecret=abc", "x"}, "[q sign --hashSecret=******** x]"},
      {{"q", "sign", "--hashSecret=", "x"}, "[q sign --hashSecret=******** x]"},
      {{"q", "validate", "--hashSecret", "abc", "x"}, "[q validate --hashSecret ******** x]"},
      {{"q", "sign", "--hashSecret", "a b"}, "[q sign --hashSecret ********]"},
      {{"q", "sign", "--hashSecret", "-"}, "[q sign --hashSecret ********]"},
      {{"q", "sign", "--hashSecret", "a", "--hashSecret=b", "--hashSecret", "c"},
       "[q sign --hashSecret ******** --hashSecret=******** --hashSecret ********]"},
      // Also masked where the parser would refuse the line.
      {{"q", "sign", "--include", "--hashSecret", "abc"}, "[q sign --include --hashSecret ********]"},
      {{"q", "--hashSecret", "abc", "sign"}, "[q --hashSecret ******** sign]"},
      // The next word is an option or the end of options: nothing to mask.
      {{"q", "sign", "--hashSecret", "--verbose"}, "[q sign --hashSecret --verbose]"},
      {{"q", "sign", "--hashSecret", "--crc=CRC-32"}, "[q sign --hashSecret --crc=CRC-32]"},
      {{"q", "validate", "--hashSecret", "-h"}, "[q validate --hashSecret -h]"},
      {{"q", "sign", "--hashSecret", "--", "x"}, "[q sign --hashSecret -- x]"},
      {{"q", "sign", "--hashSecret"}, "[q sign --hashSecret]"},
      // After "--" nothing is an option.
      {{"q", "sign", "--", "--hashSecret=abc", "--hashSecret", "abc"},
       "[q sign -- --hashSecret=abc --hashSecret abc]"},
      // The invocation path is never an option.
      {{"--hashSecret=abc", "sign"}, "[--hashSecret=abc sign]"},
  };
  // Each row is traced by its printed argv, so a failure shows which argument list broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    EXPECT_EQ(EchoLine(c.argv), c.line);
  }
}

// The result is the text after the last '/'. An empty path falls back to "quillet", and a leading
// "./" is dropped.
TEST(ProgramName, IsTheLastPathElement) {
  EXPECT_EQ(ProgramName("/usr/local/bin/quillet"), "quillet");
  EXPECT_EQ(ProgramName("tools/quillet.exe"), "quillet.exe");
  EXPECT_EQ(ProgramName("quillet.exe"), "quillet.exe");
  EXPECT_EQ(ProgramName("./quillet"), "quillet");
  EXPECT_EQ(ProgramName(""), "quillet");
}

// Later lines are indented by the width of the "name: error: " prefix, and an empty line gets no
// indent. For example, "q.exe: error: " is 14 characters, so "second" gets 14 spaces.
TEST(ErrorLine, PrefixesAndIndentsLaterLines) {
  EXPECT_EQ(ErrorLine("quillet", "expected one of \"sign\",  \"validate\""),
            "quillet: error: expected one of \"sign\",  \"validate\"\n");
  EXPECT_EQ(ErrorLine("q.exe", "first\nsecond\n\nfourth"),
            "q.exe: error: first\n"
            "              second\n"
            "\n"
            "              fourth\n");
  // The width counts characters, not bytes.
  EXPECT_EQ(ErrorLine("qü", "a\nb"), "qü: error: a\n           b\n");
}

TEST(Quote, EscapesQuotesControlsAndInvisibleCharacters) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"CRC-32 x", "\"CRC-32 x\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
      {"é日本", "\"é日本\""},
      {"\xff", "\"\\xff\""},
      {"a\xc3", "\"a\\xc3\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate is not valid UTF-8
      {"\xc2\x85\xc2\xa0", "\"\\u0085\\u00a0\""},
      {"\xe2\x80\x8b\xef\xbb\xbf\xe3\x80\x80", "\"\\u200b\\ufeff\\u3000\""},
      {"\xf3\xb0\x80\x80", "\"\\U000f0000\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
  };
  for (const Case& c : cases) {
    // The trace uses the quoted form because the raw text may hold unprintable bytes.
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Quote(c.text), c.quoted);
  }
}

// The distance counts inserts, deletes and substitutions, and it is the same in both directions.
// WithSuggestions returns the message unchanged when no name is close enough. It appends one name
// as "did you mean" and several names as "did you mean one of", in the order given.
TEST(Suggestions, EditDistanceAndHintForms) {
  EXPECT_EQ(EditDistance("", "abc"), 3u);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(EditDistance("--hsh", "--hash"), 1u);
  EXPECT_EQ(EditDistance("--hash", "--hsh"), 1u);

  const std::vector<std::string> names = {"alpha", "beta", "alphabet"};
  EXPECT_EQ(WithSuggestions("m", "zzzzz", names), "m");
  EXPECT_EQ(WithSuggestions("m", "bet", names), "m, did you mean \"beta\"?");
  EXPECT_EQ(WithSuggestions("m", "alp", names), "m, did you mean one of \"alpha\", \"alphabet\"?");
  EXPECT_EQ(WithSuggestions("m", "alhpa", names), "m, did you mean \"alpha\"?");
}

// Each Run returns no error and sets only its own flag, so the two flows never both run from one
// Context.
TEST(Run, EachCommandMarksOnlyItsFlow) {
  Context sign;
  EXPECT_EQ(SignCmd{}.Run(sign), std::nullopt);
  EXPECT_TRUE(sign.Sign);
  EXPECT_FALSE(sign.Validate);

  Context validate;
  EXPECT_EQ(ValidateCmd{}.Run(validate), std::nullopt);
  EXPECT_TRUE(validate.Validate);
  EXPECT_FALSE(validate.Sign);
}

}  // namespace
}  // namespace quillet::cli
