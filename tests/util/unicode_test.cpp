#include "util/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::unicode {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(UnicodeToUpperTest, SimpleMappingOfUtf8Text) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"abc xyz", "ABC XYZ"},
      {"a-Z_9.{}~", "A-Z_9.{}~"},
      // Latin-1: à é î õ ü ÿ (ÿ maps outside Latin-1, to U+0178), µ to Greek Mu.
      {"\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC\xC3\xBF",
       "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC5\xB8"},
      {"\xC2\xB5", "\xCE\x9C"},
      // Latin-1 letters that have no upper case (× ÷) or are upper already.
      {"\xC3\x97\xC3\xB7\xC3\x80", "\xC3\x97\xC3\xB7\xC3\x80"},
      // Greek αβγ ω σ and final ς.
      {"\xCE\xB1\xCE\xB2\xCE\xB3 \xCF\x89\xCF\x83\xCF\x82",
       "\xCE\x91\xCE\x92\xCE\x93 \xCE\xA9\xCE\xA3\xCE\xA3"},
      // Simple mapping keeps one character per character: ß and the ﬁ ligature stay.
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},
      {"\xEF\xAC\x81", "\xEF\xAC\x81"},
      // Dotless i and long s map to ASCII.
      {"\xC4\xB1\xC5\xBF", "IS"},
      // Four-byte sequences: Deseret small letter long I.
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},
      // Invalid bytes are kept as they are, the text around them still mapped.
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3"},
      {"\xC0\xAF" "x", "\xC0\xAF" "X"},               // overlong "/"
      {"\xED\xA0\x80" "y", "\xED\xA0\x80" "Y"},       // encoded surrogate
      {"\xE2\x82" "a", "\xE2\x82" "A"},               // truncated sequence
      {"\xF4\x90\x80\x80" "z", "\xF4\x90\x80\x80" "Z"},  // beyond U+10FFFF
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    EXPECT_EQ(ToUpper(std::string_view(c.input)), c.expected);
  }
}

TEST(UnicodeToUpperTest, SingleCodePoints) {
  EXPECT_EQ(ToUpper(U'a'), U'A');
  EXPECT_EQ(ToUpper(U'A'), U'A');
  EXPECT_EQ(ToUpper(U'\u00E9'), U'\u00C9');
  EXPECT_EQ(ToUpper(U'\u00DF'), U'\u00DF');
  EXPECT_EQ(ToUpper(U'\u03C2'), U'\u03A3');
  EXPECT_EQ(ToUpper(U'\U00010428'), U'\U00010400');
  EXPECT_EQ(ToUpper(U'\u4E2D'), U'\u4E2D');
}

TEST(UnicodeTrimSpaceTest, TrimsTheUnicodeWhiteSpaceSetOnly) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0x\xC2\xA0", "x"},                            // U+00A0
      {"\xE3\x80\x80x y\xE3\x80\x80", "x y"},                // U+3000
      {"\xC2\x85x\xC2\x85", "x"},                            // U+0085
      {"\xE2\x80\xA8x\xE2\x80\xA9", "x"},                    // U+2028, U+2029
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      // Lone bytes that would be white space as code points are not trimmed.
      {"\x85x\x85", "\x85x\x85"},
      {"\xA0x\xA0", "\xA0x\xA0"},
      {" \xFF ", "\xFF"},
      // A truncated U+3000 at the end stays.
      {"x\xE3\x80", "x\xE3\x80"},
      {" x\xE3\x80 ", "x\xE3\x80"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    EXPECT_EQ(TrimSpace(c.input), c.expected);
  }
}

TEST(UnicodeCodePointCountTest, CountsCodePointsAndEachInvalidByte) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},
      {"\xE2\x82\xAC", 1},
      {"\xF0\x90\x90\x80", 1},
      {"a\xC3\xA9\xE2\x82\xAC", 3},
      {"\xFF\xFE", 2},
      {"\xE2\x82", 2},
      {"a\xC3", 2},
      {"\xC0\xAF", 2},
  };
  for (const auto& [text, count] : cases) {
    SCOPED_TRACE("input \"" + text + "\"");
    EXPECT_EQ(CodePointCount(text), count);
  }
}

}  // namespace
}  // namespace quillet::unicode
