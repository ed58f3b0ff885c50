// Keeping the HMAC secret out of sight: where it sits in the arguments, the
// echo and the parser's messages, and the --hashSecretFile form.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/cli.h"
#include "support/temp_dir.h"

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

const PathEnvironment kEnv{"/work/dir", "/home/u"};

std::string Spans(const std::vector<SecretSpan>& spans) {
  std::string out;
  for (const SecretSpan& s : spans) {
    out += "(" + std::to_string(s.index) + "," + std::to_string(s.offset) + ")";
  }
  return out;
}

TEST(SecretArguments, FindsEveryValueTheEchoMasks) {
  struct Case {
    Args argv;
    std::string spans;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"q", "sign", "--hashSecret=abc", "x"}, "(2,13)"},
      {{"q", "sign", "--hashSecret=", "x"}, "(2,13)"},
      {{"q", "validate", "--hashSecret", "abc", "x"}, "(3,0)"},
      {{"q", "sign", "--hashSecret", "-"}, "(3,0)"},
      // A next word that begins with "-" but is no option: the parser refuses
      // it, the mask still covers it.
      {{"q", "sign", "--hashSecret", "-s3cr3t"}, "(3,0)"},
      {{"q", "sign", "--hashSecret", "a", "--hashSecret=b", "--hashSecret", "c"},
       "(3,0)(4,13)(6,0)"},
      {{"q", "--hashSecret", "abc", "sign"}, "(2,0)"},
      // Not values: an option, the end of options, nothing, another option.
      {{"q", "sign", "--hashSecret", "--verbose"}, ""},
      {{"q", "sign", "--hashSecret", "--hashSecret=x"}, "(3,13)"},
      {{"q", "sign", "--hashSecret", "--"}, ""},
      {{"q", "sign", "--hashSecret"}, ""},
      {{"q", "sign", "--hashSecretFile=key", "--hashSecretFile", "key"}, ""},
      {{"q", "sign", "--", "--hashSecret=abc", "--hashSecret", "abc"}, ""},
      {{"--hashSecret=abc", "sign"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    EXPECT_EQ(Spans(SecretArguments(c.argv)), c.spans);
  }
}

TEST(EchoLine, MasksTheSecretWhereverItsTextIsGivenAgain) {
  struct Case {
    Args argv;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"q", "sign", "--hashSecret=Bogus1", "--sorttype=Bogus1"},
       "[q sign --hashSecret=******** --sorttype=********]"},
      {{"q", "sign", "--hashSecret", "tree", "tree"}, "[q sign --hashSecret ******** ********]"},
      {{"q", "sign", "--include=*.go,k3y", "--hashSecret", "k3y"},
       "[q sign --include=*.go,******** --hashSecret ********]"},
      // Only whole words: the text inside a longer word stays.
      {{"q", "sign", "--hashSecret=ab", "abc", "--output=ab.txt"},
       "[q sign --hashSecret=******** abc --output=ab.txt]"},
      // The brackets are the line's own: a secret that begins or ends with
      // one never takes them along.
      {{"q", "sign", "--hashSecret", "p4ss]", "p4ss"}, "[q sign --hashSecret ******** p4ss]"},
      {{"", "--hashSecret=["}, "[ --hashSecret=********]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    EXPECT_EQ(EchoLine(c.argv), c.line);
  }
}

TEST(Parse, MessagesNeverShowASecretThatIsAlsoAnotherValue) {
  struct Case {
    Args args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"sign", "--hashSecret=Bogus1", "--sorttype=Bogus1"},
       "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"********\""},
      {{"sign", "--hash", "Bogus1", "--hashSecret", "Bogus1"},
       "--hash must be one of \"MD5\",\"SHA1\",\"SHA224\",\"SHA256\",\"SHA3-224\",\"SHA3-256\","
       "\"SHA3-384\",\"SHA3-512\",\"SHA384\",\"SHA512\",\"SHA512-224\",\"SHA512-256\",\"none\" "
       "but got \"********\""},
      {{"validate", "--ignoreFirst=maybe", "--hashSecret=maybe"},
       "--ignoreFirst: bool value must be true, 1, yes, false, 0 or no but got \"********\""},
      {{"sign", "--hashSecret", "extra", "tree", "extra"}, "unexpected argument ********"},
      // Quoted with escapes: the quoted form is masked too.
      {{"sign", "--hashSecret=a\"b", "--sorttype=a\"b"},
       "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"********\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult result = Parse(c.args, "quillet", kEnv);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(result));
    EXPECT_EQ(std::get<ParseFailure>(result).message, c.message);
  }
}

TEST(Parse, SecretFileIsATextOptionOfBothCommandsAndExcludesTheSecret) {
  for (const std::string command : {"sign", "validate"}) {
    SCOPED_TRACE(command);
    for (const Args& args :
         {Args{command, "--hashSecretFile=k.txt"}, Args{command, "--hashSecretFile", "k.txt"}}) {
      const ParseResult result = Parse(args, "quillet", kEnv);
      ASSERT_TRUE(std::holds_alternative<Parsed>(result));
      const Cli& cli = std::get<Parsed>(result).cli;
      EXPECT_EQ(command == "sign" ? cli.Sign.HashSecretFile : cli.Validate.HashSecretFile, "k.txt");
      EXPECT_EQ(command == "sign" ? cli.Sign.HashSecret : cli.Validate.HashSecret, "");
    }
    // Both forms at once, in either order and even with empty values.
    for (const Args& args : {Args{command, "--hashSecret=s", "--hashSecretFile=k.txt"},
                             Args{command, "--hashSecretFile", "k.txt", "--hashSecret", "s"},
                             Args{command, "--hashSecret=", "--hashSecretFile="}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const ParseResult result = Parse(args, "quillet", kEnv);
      ASSERT_TRUE(std::holds_alternative<ParseFailure>(result));
      EXPECT_EQ(std::get<ParseFailure>(result).message,
                "--hashSecret and --hashSecretFile cannot be used together");
    }
  }
  // Before the command word it is unknown, like every command option.
  const ParseResult early = Parse({"--hashSecretFile=k", "sign"}, "quillet", kEnv);
  ASSERT_TRUE(std::holds_alternative<ParseFailure>(early));
  EXPECT_EQ(std::get<ParseFailure>(early).message.rfind("unknown flag --hashSecretFile", 0), 0u);
}

// Parses `args` (which must parse) and loads the secret file.
struct Loaded {
  std::optional<std::string> error;
  std::string secret;
};
Loaded ParseAndLoad(const Args& args) {
  ParseResult result = Parse(args, "quillet", kEnv);
  EXPECT_TRUE(std::holds_alternative<Parsed>(result));
  if (!std::holds_alternative<Parsed>(result)) return {};
  Parsed& parsed = std::get<Parsed>(result);
  Loaded loaded;
  loaded.error = LoadSecretFile(parsed);
  loaded.secret =
      parsed.command == Command::Sign ? parsed.cli.Sign.HashSecret : parsed.cli.Validate.HashSecret;
  return loaded;
}

TEST(LoadSecretFile, TheKeyIsTheContentLessOneLineEnd) {
  testing::TempDir scratch;
  struct Case {
    std::string content;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"k3y", "k3y"},
      {"k3y\n", "k3y"},
      {"k3y\r\n", "k3y"},
      {"k3y\n\n", "k3y\n"},  // only one line end goes
      {"k3y\r\n\r\n", "k3y\r\n"},
      {"k3y\r", "k3y\r"},        // a lone CR is part of the key
      {" k3y \t\n", " k3y \t"},  // blanks are part of the key
      {std::string("a\0b\n", 4), std::string("a\0b", 3)},
      {"\n", ""},  // nothing left: no secret
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    const std::string path = scratch.WriteFile("key", c.content);
    for (const std::string command : {"sign", "validate"}) {
      const Loaded loaded = ParseAndLoad({command, "--hashSecretFile=" + path});
      EXPECT_EQ(loaded.error, std::nullopt);
      EXPECT_EQ(loaded.secret, c.key);
    }
  }
  // Without the option the secret given directly stays as it is.
  EXPECT_EQ(ParseAndLoad({"sign", "--hashSecret=direct"}).secret, "direct");
}

TEST(LoadSecretFile, AnUnreadableFileIsACommandLineErrorThatNeverShowsContent) {
#ifdef _WIN32
  GTEST_SKIP() << "expects the POSIX error texts";
#endif
  testing::TempDir scratch;
  const std::string plain = scratch.WriteFile("plain", "k3y-content\n");
  const std::string missing = scratch / "missing";
  const std::string dir = scratch.MakeDir("dir");
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {missing, "--hashSecretFile: open " + missing + ": No such file or directory"},
      {plain + "/key", "--hashSecretFile: open " + plain + "/key: Not a directory"},
      {dir, "--hashSecretFile: open " + dir + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Loaded loaded = ParseAndLoad({"validate", "--hashSecretFile", c.path});
    EXPECT_EQ(loaded.error, c.message);
    EXPECT_EQ(loaded.secret, "");
  }
}

}  // namespace
}  // namespace quillet::cli
