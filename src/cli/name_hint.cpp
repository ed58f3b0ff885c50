#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/quote.h"

namespace quillet::cli {
namespace {

// A name reduced to its letters and digits, upper case: what is left when
// letter case and punctuation are set aside.
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') {
      folded += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      folded += c;
    }
  }
  return folded;
}

// The values given for the choice option `option`, as "--name=value" or
// "--name value".
std::vector<std::string_view> GivenValues(const std::vector<std::string>& args,
                                          std::string_view option) {
  std::vector<std::string_view> values;
  const std::string spelled = "--" + std::string(option);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word.starts_with(spelled + "=")) {
      values.push_back(word.substr(spelled.size() + 1));
    } else if (word == spelled && i + 1 < args.size()) {
      values.push_back(args[i + 1]);
    }
  }
  return values;
}

}  // namespace

std::optional<std::string> AlgorithmNameHint(const std::vector<std::string>& args) {
  for (const OptionSpec& option : AllOptions()) {
    if (option.kind != OptionKind::Choice || option.scope != Scope::Sign) continue;
    const std::vector<std::string> allowed = AllowedValues(option);
    for (const std::string_view given : GivenValues(args, option.name)) {
      const std::string folded = Folded(given);
      if (folded.empty()) continue;
      for (const std::string& name : allowed) {
        if (name != given && Folded(name) == folded) {
          return "did you mean --" + std::string(option.name) + "=" + name + "? Names are " +
                 "written exactly, letter case and punctuation included";
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace quillet::cli
