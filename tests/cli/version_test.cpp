/*
 * Checks the version path. IsVersionRequest is true only for an argv that is exactly the
 * invocation path followed by the single word "--version". VersionLine is the name, three dotted
 * numbers and a newline. Parse still rejects "--version" as an unknown flag, so a driver must call
 * IsVersionRequest before parsing.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.h"
#include "cli/version.h"

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

// Only an exact match counts. An "=" value, a different case, a single dash, a trailing blank, a
// repeated word or any other word in argv all give false.
TEST(Version, OnlyTheProgramWithTheOneWordAsksForIt) {
  struct Case {
    Args argv;  // invocation path first
    bool asks;
  };
  const std::vector<Case> cases = {
      {{"quillet", "--version"}, true},
      {{"/usr/local/bin/quillet", "--version"}, true},
      {{}, false},
      {{"quillet"}, false},
      {{"quillet", "--version", "sign"}, false},
      {{"quillet", "--version", "--version"}, false},
      {{"quillet", "sign", "--version"}, false},
      {{"quillet", "--verbose", "--version"}, false},
      {{"quillet", "--version="}, false},
      {{"quillet", "--version=true"}, false},
      {{"quillet", "--Version"}, false},
      {{"quillet", "-version"}, false},
      {{"quillet", "-v"}, false},
      {{"quillet", "version"}, false},
      {{"quillet", "--version "}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    EXPECT_EQ(IsVersionRequest(c.argv), c.asks);
  }
}

TEST(Version, TheLineIsTheNameAndADottedVersion) {
  const std::string line = VersionLine();
  // regex_match must cover the whole string, so the trailing newline is required and nothing may
  // follow it.
  EXPECT_TRUE(std::regex_match(line, std::regex("quillet [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << line;
}

// The parser knows no --version: wherever the driver does not take the word
// first, it stays the unknown option it always was.
TEST(Version, TheParserStillRefusesTheWordAsAnUnknownFlag) {
  const PathEnvironment env{"/work/dir", "/home/u"};
  // The word is refused before the command, after it, and after a positional argument alike.
  for (const Args& args : std::vector<Args>{{"--version"},
                                            {"--version", "sign"},
                                            {"sign", "--version"},
                                            {"validate", "x", "--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult result = Parse(args, "quillet", env);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(result));
    EXPECT_EQ(std::get<ParseFailure>(result).message, "unknown flag --version");
  }
}

}  // namespace
}  // namespace quillet::cli
