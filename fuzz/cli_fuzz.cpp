// Fuzzes the command-line parser and the echoed argument list. The input is
// split at NUL bytes into the argument vector, invocation path first.
//
// Property: a --hashSecret value never shows. "The secret is not a
// substring of the output" does not hold as such: the same text may stand
// elsewhere on the line legitimately (as the path, another option's value,
// the program name, inside the mask, or across two words). So it is checked
// twice, each time only where it is meaningful:
// - as given: a secret of at least four bytes that is no option spelling,
//   holds no blank, bracket or "*" (so it cannot form across words or with
//   the mask) and is no part of any other word, never shows in the echo line;
// - renamed: every value the parser takes as a secret is replaced by a
//   unique stand-in text; the parser must then hold the stand-in as its
//   secret, decide everything else alike, and no stand-in may show in the
//   echo line, the help text or the error line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.h"
#include "fuzz_check.h"

namespace {

using quillet::cli::Cli;
using quillet::cli::HelpRequested;
using quillet::cli::ParseFailure;
using quillet::cli::Parsed;
using quillet::cli::ParseResult;
using quillet::fuzz::Check;

constexpr std::string_view kSecret = "--hashSecret";

// The stand-in for a secret: its bytes in hexadecimal between "Qz" and "zQ".
// Printable, so that no quoting hides it; no blank, bracket or "*".
std::string StandIn(std::string_view secret) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "Qz";
  for (const char c : secret) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return out + "zQ";
}

bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// Where the parser reads --hashSecret values: "--hashSecret=VALUE", or the
// word after "--hashSecret" unless it looks like an option. A word that
// looks like an option is never taken as any option's value, so a
// "--hashSecret..." word is always read as an option; "--" ends the options.
struct SecretPlace {
  std::size_t index;   // the word
  std::size_t offset;  // where the value starts in it
};

std::vector<SecretPlace> SecretPlaces(const std::vector<std::string>& argv) {
  std::vector<SecretPlace> places;
  const std::string attached = std::string(kSecret) + "=";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (word == "--") break;
    if (word.rfind(attached, 0) == 0) {
      places.push_back({i, attached.size()});
    } else if (word == kSecret && i + 1 < argv.size() && !LooksLikeOption(argv[i + 1])) {
      places.push_back({++i, 0});
    }
  }
  return places;
}

bool IsOptionSpelling(std::string_view text) {
  static constexpr std::string_view kSpellings[] = {
      "-h",        "--help",     "--verbose",    "--continueOnError", "--jobs",
      "--include", "--exclude",  "--manifest",   "--hashSecret",      "--hashSecretFile",
      "--sasSeed", "--hash",     "--output",     "--sorttype",        "--crc",
      "--diff",    "--ignoreFirst"};
  const std::string_view name = text.substr(0, text.find('='));
  for (const std::string_view spelling : kSpellings) {
    if (name == spelling) return true;
  }
  return false;
}

// True when `text` stands in some word of `argv` other than as the value at
// one of `places` (the "--hashSecret=" before such a value counts as other).
bool StandsElsewhere(std::string_view text, const std::vector<std::string>& argv,
                     const std::vector<SecretPlace>& places) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string_view word = argv[i];
    for (const SecretPlace& place : places) {
      if (place.index == i) word = word.substr(0, place.offset);
    }
    if (word.find(text) != std::string_view::npos) return true;
  }
  return false;
}

// The secret as given never shows in the echo line, where it cannot stand
// legitimately.
void CheckSecretsAsGiven(const std::vector<std::string>& argv,
                         const std::vector<SecretPlace>& places, std::string_view echo) {
  for (const SecretPlace& place : places) {
    const std::string_view secret = std::string_view(argv[place.index]).substr(place.offset);
    if (secret.size() < 4 || IsOptionSpelling(secret)) continue;
    if (secret.find_first_of(" []*") != std::string_view::npos) continue;
    if (StandsElsewhere(secret, argv, places)) continue;
    Check(echo.find(secret) == std::string_view::npos, "the echo line shows no secret");
  }
}

// Every field of two parsed command lines but the secrets; the second holds
// the stand-in of the first one's secret, if one was given.
void CheckSameButSecret(const Parsed& a, const Parsed& b) {
  const Cli& x = a.cli;
  const Cli& y = b.cli;
  Check(a.command == b.command, "same command");
  Check(x.Verbose == y.Verbose && x.ContinueOnError == y.ContinueOnError, "same global options");
  Check(x.Sign.Path == y.Sign.Path && x.Sign.Include == y.Sign.Include &&
            x.Sign.Exclude == y.Sign.Exclude && x.Sign.Manifest == y.Sign.Manifest &&
            x.Sign.SasSeed == y.Sign.SasSeed && x.Sign.HASH == y.Sign.HASH &&
            x.Sign.Output == y.Sign.Output && x.Sign.SortType == y.Sign.SortType &&
            x.Sign.CRC == y.Sign.CRC,
        "same sign options");
  Check(x.Validate.Path == y.Validate.Path && x.Validate.Manifest == y.Validate.Manifest &&
            x.Validate.IgnoreFirstFolderName == y.Validate.IgnoreFirstFolderName &&
            x.Validate.Diff == y.Validate.Diff,
        "same validate options");
  // A secret that was not given stays empty; one given (even as "") is the stand-in.
  const auto renamed = [](const std::string& original, const std::string& replaced) {
    return replaced == StandIn(original) || (original.empty() && replaced.empty());
  };
  Check(renamed(x.Sign.HashSecret, y.Sign.HashSecret), "the parser's sign secret was renamed");
  Check(renamed(x.Validate.HashSecret, y.Validate.HashSecret),
        "the parser's validate secret was renamed");
}

// What the user sees of a parse: the help text or the error line.
std::string Shown(const ParseResult& result, std::string_view program) {
  if (const auto* help = std::get_if<HelpRequested>(&result)) return help->text;
  if (const auto* failure = std::get_if<ParseFailure>(&result)) {
    return quillet::cli::ErrorLine(program, failure->message);
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> argv =
      quillet::fuzz::SplitAtNul(quillet::fuzz::AsText(data, size));
  const std::string program = quillet::cli::ProgramName(argv.front());
  const quillet::cli::PathEnvironment env{"/work/here", "/home/user"};

  const std::string echo = quillet::cli::EchoLine(argv);
  Check(echo.size() >= 2 && echo.front() == '[' && echo.back() == ']', "echo is bracketed");
  const ParseResult result =
      quillet::cli::Parse({argv.begin() + 1, argv.end()}, program, env);
  (void)Shown(result, program);

  const std::vector<SecretPlace> places = SecretPlaces(argv);
  CheckSecretsAsGiven(argv, places, echo);

  // The same command line with every secret renamed.
  std::vector<std::string> renamed = argv;
  std::vector<std::string> standIns;
  for (const SecretPlace& place : places) {
    std::string& word = renamed[place.index];
    const std::string standIn = StandIn(word.substr(place.offset));
    word.replace(place.offset, std::string::npos, standIn);
    standIns.push_back(standIn);
  }
  const ParseResult renamedResult =
      quillet::cli::Parse({renamed.begin() + 1, renamed.end()}, program, env);
  Check(renamedResult.index() == result.index(), "a secret's text does not change the outcome");
  if (const auto* parsed = std::get_if<Parsed>(&result)) {
    CheckSameButSecret(*parsed, std::get<Parsed>(renamedResult));
  }
  const std::string renamedEcho = quillet::cli::EchoLine(renamed);
  const std::string renamedShown = Shown(renamedResult, program);
  for (const std::string& standIn : standIns) {
    if (StandsElsewhere(standIn, renamed, places)) continue;
    Check(renamedEcho.find(standIn) == std::string::npos, "the echo line shows no secret");
    Check(renamedShown.find(standIn) == std::string::npos, "help and error lines show no secret");
  }
  return 0;
}
