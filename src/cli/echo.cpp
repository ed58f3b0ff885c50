#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"

namespace quillet::cli {
namespace {

constexpr std::string_view kSecretOption = "--hashSecret";
constexpr std::string_view kMask = "********";

// True when `word` reads as an option of either command or a global one,
// with or without an attached value.
bool IsOptionSpelling(std::string_view word, const std::vector<std::string>& spellings) {
  const std::string_view name = word.substr(0, word.find('='));
  for (const std::string& spelling : spellings) {
    if (name == spelling) return true;
  }
  return false;
}

std::vector<const OptionSpec*> EveryOption() {
  std::vector<const OptionSpec*> out;
  for (const OptionSpec& option : AllOptions()) out.push_back(&option);
  return out;
}

}  // namespace

std::string EchoLine(const std::vector<std::string>& argv) {
  static const std::vector<std::string> spellings = Spellings(EveryOption());
  std::string line = "[";
  bool optionsEnded = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    const std::string& word = argv[i];
    if (i == 0 || optionsEnded) {
      line += word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      line += word;
    } else if (word.rfind(std::string(kSecretOption) + "=", 0) == 0) {
      line += std::string(kSecretOption) + "=" + std::string(kMask);
    } else if (word == kSecretOption && i + 1 < argv.size() && argv[i + 1] != "--" &&
               !IsOptionSpelling(argv[i + 1], spellings)) {
      line += word + " " + std::string(kMask);
      ++i;
    } else {
      line += word;
    }
  }
  line += ']';
  return line;
}

}  // namespace quillet::cli
