#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/quote.h"
#include "cli/secrets.h"

namespace quillet::cli {
namespace {

constexpr std::string_view kSecretOption = "--hashSecret";

// True when `word` reads as an option of either command or a global one,
// with or without an attached value.
bool IsOptionSpelling(std::string_view word, const std::vector<std::string>& spellings) {
  const std::string_view name = word.substr(0, word.find('='));
  for (const std::string& spelling : spellings) {
    if (name == spelling) return true;
  }
  return false;
}

const std::vector<std::string>& EverySpelling() {
  static const std::vector<std::string> spellings = [] {
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : AllOptions()) options.push_back(&option);
    return Spellings(options);
  }();
  return spellings;
}

// True when position `i` of `message` lies past its end or holds a character
// that separates words in parser messages.
bool Separates(std::string_view message, std::size_t i) {
  if (i >= message.size()) return true;
  const char c = message[i];
  return c == ' ' || c == '"' || c == '\'' || c == ',' || c == '=' || c == '[' || c == ']';
}

// Replaces every occurrence of `text` in `message` that `fits` allows.
template <class Fits>
void ReplaceAll(std::string& message, std::string_view text, std::string_view by, Fits fits) {
  for (std::size_t at = message.find(text); at != std::string::npos; at = message.find(text, at)) {
    if (fits(at)) {
      message.replace(at, text.size(), by);
      at += by.size();
    } else {
      ++at;
    }
  }
}

}  // namespace

std::vector<SecretSpan> SecretArguments(const std::vector<std::string>& argv) {
  std::vector<SecretSpan> spans;
  // The invocation path is never an option; after "--" nothing is.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    if (word.size() > kSecretOption.size() &&
        word.substr(0, kSecretOption.size()) == kSecretOption &&
        word[kSecretOption.size()] == '=') {
      spans.push_back({i, kSecretOption.size() + 1});
    } else if (word == kSecretOption && i + 1 < argv.size() && argv[i + 1] != "--" &&
               !IsOptionSpelling(argv[i + 1], EverySpelling())) {
      spans.push_back({i + 1, 0});
      ++i;
    }
  }
  return spans;
}

std::string MaskSecrets(std::string message, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back();  // the invocation path's place
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string quotedMask = Quote(kSecretMask);
  for (const SecretSpan& span : SecretArguments(argv)) {
    const std::string_view secret = std::string_view(argv[span.index]).substr(span.offset);
    if (secret.empty()) continue;
    ReplaceAll(message, Quote(secret), quotedMask, [](std::size_t) { return true; });
    ReplaceAll(message, secret, kSecretMask, [&](std::size_t at) {
      return (at == 0 || Separates(message, at - 1)) && Separates(message, at + secret.size());
    });
  }
  return message;
}

void HideSecretArguments(int argc, char** argv, const std::vector<std::string>& args) {
  for (const SecretSpan& span : SecretArguments(args)) {
    if (span.index >= static_cast<std::size_t>(argc)) continue;
    char* value = argv[span.index] + span.offset;
    std::memset(value, '*', std::strlen(value));
  }
}

bool MayHoldAKey(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.rfind("--hashSecret", 0) == 0 || arg.rfind("--signingKey", 0) == 0) return true;
  }
  return false;
}

}  // namespace quillet::cli
