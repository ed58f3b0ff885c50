/*
 * Adds a note to a parse failure for an unknown one-letter flag. The failure must read exactly
 * "unknown flag -x"; the first argument before "--" with that letter is then found, noting which
 * command word was seen before it. The note either says there is no quiet mode or names the long
 * options visible at that point that begin with the letter in either case.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"

namespace quillet::cli {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The letter of "-x" or "-x=value"; none for any other word.
std::optional<char> SingleLetter(std::string_view word) {
  // "-" alone, "--name" and "-xy" are rejected; "-x=value" is accepted.
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return std::nullopt;
  if (word.size() > 2 && word[2] != '=') return std::nullopt;
  return word[1];
}

}  // namespace

std::optional<std::string> ShortOptionHint(const std::vector<std::string>& args,
                                           std::string_view failure) {
  constexpr std::string_view kUnknown = "unknown flag ";
  if (!failure.starts_with(kUnknown)) return std::nullopt;
  const std::optional<char> reported = SingleLetter(failure.substr(kUnknown.size()));
  // The message must end right after "-x", so a long flag or a failure with anything appended gets
  // no hint.
  if (!reported || failure.size() != kUnknown.size() + 2) return std::nullopt;
  std::optional<Command> command;
  for (const std::string& word : args) {
    if (word == "--") return std::nullopt;
    // Only the first command word counts; the first listed name stands for sign and the second for
    // validate.
    if (!command && word == CommandNames().at(0)) command = Command::Sign;
    if (!command && word == CommandNames().at(1)) command = Command::Validate;
    const std::optional<char> letter = SingleLetter(word);
    // The letter must match in case: "-V" does not explain a failure about "-v".
    if (letter != reported) continue;
    const std::string written = "-" + std::string(1, *letter);
    if (Lower(*letter) == 'q') {
      return written +
             ": there is no quiet mode; without --verbose a run prints only the command line, "
             "errors and its final lines on standard output, and notes like this one on "
             "standard error";
    }
    // The long options written after this point that begin with the letter.
    std::vector<std::string> names;
    for (const OptionSpec* option : VisibleOptions(command)) {
      if (option->name.empty() || Lower(option->name.front()) != Lower(*letter)) continue;
      const std::string spelled = "--" + std::string(option->name);
      // Each spelling is listed once, even if several visible options share it.
      if (std::find(names.begin(), names.end(), spelled) == names.end()) names.push_back(spelled);
    }
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : " or ") + name;
    std::string hint = written + " is not an option: the only short option is -h (help)";
    hint += listed.empty() ? "." : "; did you mean " + listed + "?";
    return hint + " Every option is listed by --help=full";
  }
  return std::nullopt;
}

}  // namespace quillet::cli
