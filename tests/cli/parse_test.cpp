/*
 * Each test feeds an argument vector, a program name and a PathEnvironment to Parse and checks the
 * ParseResult, which is one of Parsed, HelpRequested or ParseFailure. Outcome, with Describe,
 * flattens any result into one string, so a single EXPECT_EQ compares a whole record or message
 * and shows every differing field on failure. The tests cover both option forms, positional path
 * resolution, every allowed choice, exact error texts and which error wins, keeping secret values
 * out of messages, short and full help, Wrap, and CheckChoices. The expected error texts share the
 * constants kCrcList, kHashList and kBool.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "cli/choices.h"
#include "cli/cli.h"
#include "cli/help.h"
#include "cli/options.h"

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

// Relative positionals resolve against the first member and "~/" against the second, so "docs" is
// expected as "/work/dir/docs" and "~/m" as "/home/u/m".
const PathEnvironment kEnv{"/work/dir", "/home/u"};

// Every field, one per line, so a mismatch shows which one differs.
std::string Describe(const Parsed& p) {
  // A field that Describe leaves out is not compared by the tests that use it.
  const Cli& c = p.cli;
  const SignCmd& s = c.Sign;
  const ValidateCmd& v = c.Validate;
  // Any command other than Sign prints as validate.
  std::string out = p.command == Command::Sign ? "command=sign\n" : "command=validate\n";
  // std::to_string prints a bool as "0" or "1".
  out += "Verbose=" + std::to_string(c.Verbose) + "\nContinueOnError=" +
         std::to_string(c.ContinueOnError) + "\n";
  out += "Sign.Path=" + s.Path + "\nSign.Include=" + s.Include + "\nSign.Exclude=" + s.Exclude +
         "\nSign.Manifest=" + s.Manifest + "\nSign.HashSecret=" + s.HashSecret +
         "\nSign.SasSeed=" + s.SasSeed + "\nSign.HASH=" + s.HASH + "\nSign.Output=" + s.Output +
         "\nSign.SortType=" + s.SortType + "\nSign.CRC=" + s.CRC + "\n";
  out += "Validate.Path=" + v.Path + "\nValidate.Manifest=" + v.Manifest +
         "\nValidate.HashSecret=" + v.HashSecret + "\nValidate.IgnoreFirst=" +
         std::to_string(v.IgnoreFirstFolderName) + "\nValidate.Diff=" + v.Diff + "\n";
  return out;
}

// The prefix names the alternative held, so a test that expects a parse still prints the error
// text when parsing fails. The last line assumes ParseFailure is the only alternative left;
// std::get throws if it is not.
std::string Outcome(const ParseResult& result) {
  if (const auto* parsed = std::get_if<Parsed>(&result)) return "parsed:\n" + Describe(*parsed);
  if (const auto* help = std::get_if<HelpRequested>(&result)) return "help:\n" + help->text;
  return "error: " + std::get<ParseFailure>(result).message;
}

// Each expected record starts from a default Cli and expect applies only the fields that differ,
// so an unlisted field must keep its default.
struct GrammarCase {
  Args args;
  Command command;
  std::function<void(Cli&)> expect;  // changes from the defaults
};

TEST(Parse, FillsTheRecordFromBothOptionForms) {
#ifdef _WIN32
  // Expected paths join with '/', as in "/work/dir/docs".
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  const std::vector<GrammarCase> cases = {
      {{"sign"}, Command::Sign, [](Cli& c) { c.Sign.Path = "/work/dir"; }},
      {{"validate"}, Command::Validate, [](Cli& c) { c.Validate.Path = "/work/dir"; }},
      {{"sign", "--crc=CRC-32", "docs"}, Command::Sign,
       [](Cli& c) {
         // The attached form, the separate-word form and an option after the positional all
         // produce this same record.
         c.Sign.CRC = "CRC-32";
         c.Sign.Path = "/work/dir/docs";
       }},
      {{"sign", "--crc", "CRC-32", "docs"}, Command::Sign,
       [](Cli& c) {
         c.Sign.CRC = "CRC-32";
         c.Sign.Path = "/work/dir/docs";
       }},
      {{"sign", "docs", "--crc", "CRC-32"}, Command::Sign,
       [](Cli& c) {
         c.Sign.CRC = "CRC-32";
         c.Sign.Path = "/work/dir/docs";
       }},
      {{"sign", "--hash=SHA3-256", "--sorttype", "ZIR", "--hashSecret=k", "--exclude", "*.xml",
        "--include=*.go, *.ts", "--manifest", "m.json", "--output=o.txt", "--sasSeed", "11FF"},
       Command::Sign,
       [](Cli& c) {
         // No positional was given, so Path is the working directory itself.
         c.Sign.Path = "/work/dir";
         c.Sign.HASH = "SHA3-256";
         c.Sign.SortType = "ZIR";
         c.Sign.HashSecret = "k";
         c.Sign.Exclude = "*.xml";
         // The comma list stays one string; no splitting is done while parsing.
         c.Sign.Include = "*.go, *.ts";
         c.Sign.Manifest = "m.json";
         c.Sign.Output = "o.txt";
         c.Sign.SasSeed = "11FF";
       }},
      {{"validate", "--ignoreFirst", "--diff", "d.txt", "--manifest=m.json", "--hashSecret", "s3",
        "/abs/p"},
       Command::Validate,
       [](Cli& c) {
         // An absolute positional is kept as written, not joined to the working directory.
         c.Validate.Path = "/abs/p";
         c.Validate.IgnoreFirstFolderName = true;
         c.Validate.Diff = "d.txt";
         c.Validate.Manifest = "m.json";
         c.Validate.HashSecret = "s3";
       }},
      // Globals before and after the command word.
      {{"--verbose", "sign"}, Command::Sign,
       [](Cli& c) {
         // Global options are accepted before the command word as well as after it.
         c.Verbose = true;
         c.Sign.Path = "/work/dir";
       }},
      {{"validate", "--verbose", "--continueOnError=false"}, Command::Validate,
       [](Cli& c) {
         c.Verbose = true;
         c.ContinueOnError = false;
         c.Validate.Path = "/work/dir";
       }},
      {{"--continueOnError=NO", "sign"}, Command::Sign,
       [](Cli& c) {
         // "NO", like "Yes", "TRUE" and "False" below, shows that boolean words are matched
         // without regard to case.
         c.ContinueOnError = false;
         c.Sign.Path = "/work/dir";
       }},
      // A bare boolean sets true and never takes the next word as its value.
      {{"sign", "--continueOnError", "--verbose", "true"}, Command::Sign,
       [](Cli& c) {
         // A bare --continueOnError sets true, yet this record leaves ContinueOnError unchanged,
         // so its default must be true. "true" becomes the positional: "/work/dir/true".
         c.Verbose = true;
         c.Sign.Path = "/work/dir/true";
       }},
      {{"validate", "--ignoreFirst=Yes", "--verbose=1", "--continueOnError=0"}, Command::Validate,
       [](Cli& c) {
         c.Verbose = true;
         c.ContinueOnError = false;
         // "Yes", "1" and "0" are also accepted as boolean words.
         c.Validate.IgnoreFirstFolderName = true;
         c.Validate.Path = "/work/dir";
       }},
      {{"sign", "--verbose=TRUE", "--verbose=False"}, Command::Sign,
       [](Cli& c) { c.Sign.Path = "/work/dir"; }},
      // Only the first "=" splits; a value starting with "-" must be attached.
      {{"sign", "--include=a=b", "--sasSeed=-1F", "--manifest", "-"}, Command::Sign,
       [](Cli& c) {
         // Only the first "=" splits the word, so "--include=a=b" gives the value "a=b".
         c.Sign.Include = "a=b";
         c.Sign.SasSeed = "-1F";
         // A lone "-" is accepted as a separate value, whereas "-1F" must be attached.
         c.Sign.Manifest = "-";
         c.Sign.Path = "/work/dir";
       }},
      // Empty attached values.
      {{"sign", "--crc=", "--output=", "--manifest="}, Command::Sign,
       [](Cli& c) {
         // Attached empty values are kept; "" passes the later choice check because it is one of
         // the allowed --crc values.
         c.Sign.CRC = "";
         c.Sign.Output = "";
         c.Sign.Path = "/work/dir";
       }},
      // "--" ends option processing.
      {{"sign", "--", "--verbose"}, Command::Sign,
       [](Cli& c) { c.Sign.Path = "/work/dir/--verbose"; }},
      {{"validate", "--verbose", "--", "-h"}, Command::Validate,
       [](Cli& c) {
         // After "--", "-h" is the path and asks for no help.
         c.Verbose = true;
         c.Validate.Path = "/work/dir/-h";
       }},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed expected;
    expected.command = c.command;
    c.expect(expected.cli);
    // The program name "quillet" appears only in help text, so it does not affect a parsed record.
    EXPECT_EQ(Outcome(Parse(c.args, "quillet", kEnv)), "parsed:\n" + Describe(expected));
  }
}

TEST(Parse, ResolvesThePositionalPath) {
#ifdef _WIN32
  GTEST_SKIP() << "written for '/' between path elements; Windows joins with '\\'";
#endif
  // With no working directory and no home, relative paths stay as given and a missing positional
  // becomes ".".
  const PathEnvironment none{};
  // Without a home, "~/x" is kept literally.
  const PathEnvironment noHome{"/work/dir", std::nullopt};
  struct Case {
    Args args;
    PathEnvironment env;
    std::string path;
  };
  // Absolute paths keep "//" and "..", while relative ones are joined and normalized: "a/./b/.."
  // gives "/work/dir/a" and "../up" gives "/work/up". A bare "~" is an ordinary name, "-" is
  // untouched, and "" resolves to the working directory.
  const std::vector<Case> cases = {
      {{"sign", "-"}, kEnv, "-"},
      {{"sign", "/abs//x/../y/"}, kEnv, "/abs//x/../y/"},
      {{"sign", "~/docs/../a"}, kEnv, "/home/u/a"},
      {{"sign", "~/"}, kEnv, "/home/u"},
      {{"sign", "~/x"}, noHome, "~/x"},
      {{"sign", "~"}, kEnv, "/work/dir/~"},
      {{"sign", "a/./b/.."}, kEnv, "/work/dir/a"},
      {{"sign", "../up"}, kEnv, "/work/up"},
      {{"sign", ""}, kEnv, "/work/dir"},
      {{"sign", "rel"}, none, "rel"},
      {{"sign"}, none, "."},
      {{"validate", "sub"}, kEnv, "/work/dir/sub"},
      {{"validate", "~/m"}, kEnv, "/home/u/m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult result = Parse(c.args, "quillet", c.env);
    ASSERT_TRUE(std::holds_alternative<Parsed>(result)) << Outcome(result);
    const Parsed& parsed = std::get<Parsed>(result);
    const bool sign = parsed.command == Command::Sign;
    EXPECT_EQ(sign ? parsed.cli.Sign.Path : parsed.cli.Validate.Path, c.path);
    // Only the chosen command's Path is filled; the other stays empty.
    EXPECT_EQ(sign ? parsed.cli.Validate.Path : parsed.cli.Sign.Path, "");
  }
}

TEST(Parse, AcceptsEveryAllowedChoice) {
  const std::vector<std::string> crcs = {
      "",           "CRC-8",           "CRC-8/CDMA2000", "CRC-8/DARC",      "CRC-8/DVB-S2",
      "CRC-8/EBU",  "CRC-8/I-CODE",    "CRC-8/ITU",      "CRC-8/MAXIM",     "CRC-8/ROHC",
      "CRC-8/WCDMA", "CRC-16/SAS",     "CRC-16/CCITT-FALSE", "CRC-16/ARC", "CRC-16/AUG-CCITT",
      "CRC-16/BUYPASS", "CRC-16/CDMA2000", "CRC-16/DDS-110", "CRC-16/DECT-R", "CRC-16/DECT-X",
      "CRC-16/DNP", "CRC-16/EN-13757", "CRC-16/GENIBUS", "CRC-16/MAXIM",    "CRC-16/MCRF4XX",
      "CRC-16/RIELLO", "CRC-16/T10-DIF", "CRC-16/TELEDISK", "CRC-16/TMS37157", "CRC-16/USB",
      "CRC-A",      "CRC-16/KERMIT",   "CRC-16/MODBUS",  "CRC-16/X-25",     "CRC-16/XMODEM",
      "CRC-32",     "CRC-32/BZIP2",    "CRC-32C",        "CRC-32D",         "CRC-32/MPEG-2",
      "CRC-32/POSIX", "CRC-32Q",       "CRC-32/JAMCRC",  "CRC-32/XFER",     "CRC64_ECMA_182",
      "CRC64_GO_ISO", "CRC64_WE",      "CRC64_XZ",       "none"};
  // 47 names plus "" and "none".
  ASSERT_EQ(crcs.size(), 49u);
  for (const std::string& crc : crcs) {
    SCOPED_TRACE(crc);
    const ParseResult result = Parse({"sign", "--crc=" + crc}, "quillet", kEnv);
    ASSERT_TRUE(std::holds_alternative<Parsed>(result)) << Outcome(result);
    EXPECT_EQ(std::get<Parsed>(result).cli.Sign.CRC, crc);
  }
  // Hashes are passed as a separate word rather than attached.
  for (const std::string hash : {"MD5", "SHA1", "SHA224", "SHA256", "SHA512", "SHA512-224",
                                 "SHA512-256", "SHA384", "SHA3-224", "SHA3-256", "SHA3-384",
                                 "SHA3-512", "none"}) {
    SCOPED_TRACE(hash);
    const ParseResult result = Parse({"sign", "--hash", hash}, "quillet", kEnv);
    ASSERT_TRUE(std::holds_alternative<Parsed>(result)) << Outcome(result);
    EXPECT_EQ(std::get<Parsed>(result).cli.Sign.HASH, hash);
  }
}

// The error message lists values in byte order, quoted and joined by commas without spaces. That
// is why "" comes first, "CRC-A" follows "CRC-8/WCDMA" ('A' sorts after '8'), "CRC64_…" follows
// every "CRC-…" ('6' sorts after '-'), and lowercase "none" comes last.
const std::string kCrcList =
    "\"\",\"CRC-16/ARC\",\"CRC-16/AUG-CCITT\",\"CRC-16/BUYPASS\",\"CRC-16/CCITT-FALSE\","
    "\"CRC-16/CDMA2000\",\"CRC-16/DDS-110\",\"CRC-16/DECT-R\",\"CRC-16/DECT-X\",\"CRC-16/DNP\","
    "\"CRC-16/EN-13757\",\"CRC-16/GENIBUS\",\"CRC-16/KERMIT\",\"CRC-16/MAXIM\","
    "\"CRC-16/MCRF4XX\",\"CRC-16/MODBUS\",\"CRC-16/RIELLO\",\"CRC-16/SAS\",\"CRC-16/T10-DIF\","
    "\"CRC-16/TELEDISK\",\"CRC-16/TMS37157\",\"CRC-16/USB\",\"CRC-16/X-25\",\"CRC-16/XMODEM\","
    "\"CRC-32\",\"CRC-32/BZIP2\",\"CRC-32/JAMCRC\",\"CRC-32/MPEG-2\",\"CRC-32/POSIX\","
    "\"CRC-32/XFER\",\"CRC-32C\",\"CRC-32D\",\"CRC-32Q\",\"CRC-8\",\"CRC-8/CDMA2000\","
    "\"CRC-8/DARC\",\"CRC-8/DVB-S2\",\"CRC-8/EBU\",\"CRC-8/I-CODE\",\"CRC-8/ITU\","
    "\"CRC-8/MAXIM\",\"CRC-8/ROHC\",\"CRC-8/WCDMA\",\"CRC-A\",\"CRC64_ECMA_182\","
    "\"CRC64_GO_ISO\",\"CRC64_WE\",\"CRC64_XZ\",\"none\"";
// In byte order "SHA3-224" comes before "SHA384", because '-' sorts before '8'.
const std::string kHashList =
    "\"MD5\",\"SHA1\",\"SHA224\",\"SHA256\",\"SHA3-224\",\"SHA3-256\",\"SHA3-384\",\"SHA3-512\","
    "\"SHA384\",\"SHA512\",\"SHA512-224\",\"SHA512-256\",\"none\"";
// Placed after the option name and followed by the offending value, quoted.
const std::string kBool = ": bool value must be true, 1, yes, false, 0 or no but got ";

TEST(Parse, ReportsTheFirstErrorWithItsExactMessage) {
  struct Case {
    Args args;
    std::string message;
  };
  // Hints come only from options visible at that point, so "--hsh" before "sign" gets none, and
  // option names are matched with case. A boolean value is quoted with escapes, giving "\"x\\\t"
  // for a quote, a backslash and a tab. Unknown flags and bad booleans fail where they stand.
  // Choices are checked only after the whole line parses, in the order --hash, --sorttype, --crc
  // whatever their position.
  const std::vector<Case> cases = {
      // No command word.
      {{}, "expected one of \"sign\",  \"validate\""},
      {{"--verbose", "--continueOnError=no"}, "expected one of \"sign\",  \"validate\""},
      // Unknown command words and extra positionals.
      {{"sgn"}, "unexpected argument sgn, did you mean \"sign\"?"},
      {{"validat", "x"}, "unexpected argument validat, did you mean \"validate\"?"},
      {{"frobnicate"}, "unexpected argument frobnicate"},
      {{"sign", "a", "b"}, "unexpected argument b"},
      {{"validate", "a", "sig"}, "unexpected argument sig, did you mean \"sign\"?"},
      {{"sign", "a", "--", "b"}, "unexpected argument b"},
      // Unknown options, with hints drawn only from the options visible so far.
      {{"--verbos", "sign"}, "unknown flag --verbos, did you mean \"--verbose\"?"},
      {{"sign", "--verbos"}, "unknown flag --verbos, did you mean \"--verbose\"?"},
      {{"sign", "--hsh=MD5"}, "unknown flag --hsh, did you mean \"--hash\"?"},
      {{"--hsh", "sign"}, "unknown flag --hsh"},
      {{"sign", "--ha"},
       "unknown flag --ha, did you mean one of \"-h\", \"--hashSecret\", \"--hashSecretFile\", "
       "\"--hash\"?"},
      {{"validate", "--crc=CRC-32"}, "unknown flag --crc"},
      {{"validate", "--dif", "d"}, "unknown flag --dif, did you mean \"--diff\"?"},
      {{"sign", "--ignoreFirst"}, "unknown flag --ignoreFirst"},
      // A single letter is one edit from "-h" whatever it is: no guess here
      // (the driver's note names what exists instead).
      {{"-x", "sign"}, "unknown flag -x"},
      {{"sign", "-v"}, "unknown flag -v"},
      {{"-q=1", "sign"}, "unknown flag -q"},
      {{"sign", "--continueonerror=false"},
       "unknown flag --continueonerror, did you mean \"--continueOnError\"?"},
      // Bad boolean values, quoted with escapes.
      {{"sign", "--verbose=maybe"}, "--verbose" + kBool + "\"maybe\""},
      {{"validate", "--ignoreFirst="}, "--ignoreFirst" + kBool + "\"\""},
      {{"--continueOnError=\"x\\\t", "sign"}, "--continueOnError" + kBool + "\"\\\"x\\\\\\t\""},
      {{"--help=maybe", "sign"}, "--help" + kBool + "\"maybe\""},
      // Missing values.
      {{"sign", "--manifest"}, "--manifest: missing value"},
      {{"sign", "--sasSeed", "-1F"},
       "--sasSeed: missing value (a value that begins with \"-\" must be written as "
       "--sasSeed=VALUE)"},
      {{"validate", "--diff", "--"},
       "--diff: missing value (a value that begins with \"-\" must be written as --diff=VALUE)"},
      // Choices, checked exactly.
      {{"sign", "--crc=crc-32"}, "--crc must be one of " + kCrcList + " but got \"crc-32\""},
      {{"sign", "--crc", " CRC-32"}, "--crc must be one of " + kCrcList + " but got \" CRC-32\""},
      {{"sign", "--sorttype=zir"},
       "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"zir\""},
      {{"sign", "--sorttype="}, "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"\""},
      {{"sign", "--hash", "md5"}, "--hash must be one of " + kHashList + " but got \"md5\""},
      // Left to right; choices only once the whole line parsed.
      {{"sign", "--bogus", "--verbose=maybe"}, "unknown flag --bogus"},
      {{"sign", "--verbose=maybe", "--bogus"}, "--verbose" + kBool + "\"maybe\""},
      {{"sign", "--crc=bad", "--bogus"}, "unknown flag --bogus"},
      {{"sign", "--crc=bad", "a", "b"}, "unexpected argument b"},
      {{"sgn", "--verbose=maybe"}, "unexpected argument sgn, did you mean \"sign\"?"},
      {{"--bogus"}, "unknown flag --bogus"},
      {{"sign", "--sorttype=zir", "--hash=x", "--crc=y"},
       "--hash must be one of " + kHashList + " but got \"x\""},
      {{"sign", "--sorttype=zir", "--crc=y"},
       "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"zir\""},
  };
  // The program name is fixed at "quillet", so no error text depends on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Outcome(Parse(c.args, "quillet", kEnv)), "error: " + c.message);
  }
}

// Each case fails to parse, and its message is checked for the secret text. This covers values
// rejected as missing because they begin with "-", misspelt option names with attached values, and
// --hashSecret before the command word, where only global options are known.
TEST(Parse, NeverQuotesAWordThatMayBeTheSecret) {
  const std::vector<Args> cases = {
      {"sign", "--hashSecret", "-s3cr3t"},
      {"validate", "--hashSecret", "-s3cr3t"},
      {"sign", "--hashsecret=s3cr3t"},
      {"sign", "--hashSecrets=s3cr3t"},
      {"--hashSecret=s3cr3t", "sign"},
      {"sign", "--include", "-s3cr3t"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult result = Parse(args, "quillet", kEnv);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(result)) << Outcome(result);
    EXPECT_EQ(std::get<ParseFailure>(result).message.find("s3cr3t"), std::string::npos)
        << std::get<ParseFailure>(result).message;
  }
}

// "quillet.exe" here comes from the program name passed to Parse.
const std::string kTopHelp =
    "Usage: quillet.exe <command>\n"
    "\n"
    "Run \"quillet.exe --help\" for more information.\n";
const std::string kSignHelp =
    "Usage: quillet.exe sign [<paths>]\n"
    "\n"
    "CRC or HASH file or directory.\n"
    "\n"
    "Run \"quillet.exe sign --help\" for more information.\n";
const std::string kValidateHelp =
    "Usage: quillet.exe validate [<path>]\n"
    "\n"
    "Validate a file or directory from a manifest file\n"
    "\n"
    "Run \"quillet.exe validate --help\" for more information.\n";

TEST(Parse, HelpForTheCommandSeenBeforeAnyError) {
  struct Case {
    Args args;
    std::string help;
  };
  // Help is given for the command known when parsing stops, even if that command word follows the
  // help flag. Errors after the flag are ignored, and so is the choice check. In "-h sgn
  // validate", parsing stops at "sgn", so validate never counts and the top-level help is shown.
  const std::vector<Case> cases = {
      {{"--help"}, kTopHelp},
      {{"-h"}, kTopHelp},
      {{"--verbose", "-h"}, kTopHelp},
      {{"sign", "-h"}, kSignHelp},
      {{"-h", "sign"}, kSignHelp},
      {{"sign", "x", "--help=TRUE"}, kSignHelp},
      {{"validate", "--help"}, kValidateHelp},
      {{"--help", "validate", "a", "b"}, kValidateHelp},
      // Help wins over errors that come after it and over the choice check.
      {{"sign", "--help", "--bogus"}, kSignHelp},
      {{"-h", "sgn", "validate"}, kTopHelp},
      {{"sign", "--crc=bad", "-h"}, kSignHelp},
      {{"validate", "-h", "--manifest"}, kValidateHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Outcome(Parse(c.args, "quillet.exe", kEnv)), "help:\n" + c.help);
  }
  // An error before the help request wins.
  EXPECT_EQ(Outcome(Parse({"sign", "--bogus", "--help"}, "quillet.exe", kEnv)),
            "error: unknown flag --bogus");
  // --help=false asks for nothing.
  EXPECT_EQ(Parse({"--help=false", "sign"}, "quillet.exe", kEnv).index(), 0u);
}

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  // Text after the last newline is dropped: "a\nb" gives only "a", and "" gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(Help, TheShortFormNamesTheFullOneWhichListsEveryDeclaredOption) {
  struct Case {
    Args args;
    std::optional<Command> command;
    std::string note;  // beside the short help
  };
  // The short help carries a note giving the command line for the full help; the full help carries
  // an empty note.
  const std::vector<Case> cases = {
      {{"--help"},
       std::nullopt,
       "every command's options, with defaults, allowed values and examples: quillet.exe "
       "--help=full"},
      {{"sign", "-h"},
       Command::Sign,
       "its options, with defaults, allowed values and examples: quillet.exe sign --help=full"},
      {{"validate", "--help"},
       Command::Validate,
       "its options, with defaults, allowed values and examples: quillet.exe validate "
       "--help=full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult shortForm = Parse(c.args, "quillet.exe", kEnv);
    ASSERT_TRUE(std::holds_alternative<HelpRequested>(shortForm));
    EXPECT_EQ(std::get<HelpRequested>(shortForm).note, c.note);

    // The last argument is the help flag in every case, so replacing it asks for the full form of
    // the same help.
    Args full = c.args;
    full.back() = "--help=full";
    const ParseResult fullForm = Parse(full, "quillet.exe", kEnv);
    ASSERT_TRUE(std::holds_alternative<HelpRequested>(fullForm));
    const HelpRequested& help = std::get<HelpRequested>(fullForm);
    EXPECT_EQ(help.note, "") << "the full help needs no pointer to itself";
    EXPECT_EQ(help.text, FullHelpText("quillet.exe", c.command));

    // Every option that may be written there has its line, whose words
    // name its value, its allowed values and its default.
    const std::vector<std::string> lines = Lines(help.text);
    // With no command every option is expected; with a command, the global options plus those of
    // that command's scope.
    std::vector<const OptionSpec*> expected;
    for (const OptionSpec& option : AllOptions()) {
      if (!c.command || option.scope == Scope::Global ||
          option.scope == (*c.command == Command::Sign ? Scope::Sign : Scope::Validate)) {
        expected.push_back(&option);
      }
    }
    // The text with its lines joined and runs of blanks made one, so that
    // words wrapped onto the next line read on.
    std::string joined;
    // Newlines become spaces and runs of spaces collapse to one, so "a\n    b" reads "a b".
    for (char c : help.text) {
      if (c == '\n') c = ' ';
      if (c != ' ' || joined.empty() || joined.back() != ' ') joined += c;
    }
    for (const OptionSpec* option : expected) {
      std::string spelled = "--" + std::string(option->name);
      if (!option->help.value.empty()) spelled += "=" + std::string(option->help.value);
      // The trailing space stops one option from matching only a prefix of a longer one, as
      // "--hashSecret" would of "--hashSecretFile".
      EXPECT_NE(joined.find(spelled + " "), std::string::npos) << spelled;
      if (!option->help.fallback.empty()) {
        EXPECT_NE(joined.find("[" + std::string(option->help.fallback) + "]"), std::string::npos)
            << spelled;
      }
      if (option->kind == OptionKind::Choice) {
        for (const std::string& value : AllowedValues(*option)) {
          EXPECT_NE(joined.find(value), std::string::npos) << spelled << " " << value;
        }
      }
    }
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    // Two examples of each command shown, as typed.
    std::size_t examples = 0;
    // Example lines start with two spaces and the program name. The top-level help shows two
    // examples for each command, four in all.
    for (const std::string& line : lines) examples += line.rfind("  quillet.exe ", 0) == 0;
    EXPECT_EQ(examples, c.command ? 2u : 4u) << help.text;
  }
  // Any other value of --help is still a boolean.
  EXPECT_EQ(Outcome(Parse({"--help=all", "sign"}, "quillet.exe", kEnv)),
            "error: --help" + kBool + "\"all\"");
}

TEST(Help, WrapsTheHelpTextAtTheGivenWidth) {
  const std::string eighty(80, 'x');
  // Wrap breaks only at spaces and drops the blanks at a break. With width 5, "aa bb  cc dddddddd
  // e" gives "aa bb", "cc", "dddddddd" (a longer word stays whole) and "e".
  EXPECT_EQ(Wrap("CRC or HASH file or directory.", 80), "CRC or HASH file or directory.");
  EXPECT_EQ(Wrap(eighty, 80), eighty);
  EXPECT_EQ(Wrap("ab " + eighty, 80), "ab\n" + eighty);
  EXPECT_EQ(Wrap("aa bb  cc dddddddd e", 5), "aa bb\ncc\ndddddddd\ne");
  // "äé ü" is four characters but more bytes in UTF-8, and it stays on one line, so width counts
  // characters.
  EXPECT_EQ(Wrap("äé ü", 4), "äé ü");
}

TEST(Choices, AreCheckedForDefaultsToo) {
  // CheckChoices returns no message when every choice is allowed, as the defaults are for sign.
  EXPECT_EQ(CheckChoices(Cli{}, Command::Sign), std::nullopt);

  Cli badSort;
  badSort.Sign.SortType = "zir";
  EXPECT_EQ(CheckChoices(badSort, Command::Sign),
            "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"zir\"");

  Cli badCrc;
  // The check is exact: "None" differs from the allowed "none".
  badCrc.Sign.CRC = "None";
  EXPECT_EQ(CheckChoices(badCrc, Command::Sign),
            "--crc must be one of " + kCrcList + " but got \"None\"");

  Cli badHash;
  // An empty --hash is rejected, unlike an empty --crc.
  badHash.Sign.HASH = "";
  EXPECT_EQ(CheckChoices(badHash, Command::Sign),
            "--hash must be one of " + kHashList + " but got \"\"");

  // validate declares no choice options.
  EXPECT_EQ(CheckChoices(badHash, Command::Validate), std::nullopt);
}

}  // namespace
}  // namespace quillet::cli
