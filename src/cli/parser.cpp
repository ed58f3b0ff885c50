#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/choices.h"
#include "cli/cli.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/path_argument.h"
#include "cli/quote.h"
#include "cli/secrets.h"
#include "cli/suggest.h"
#include "cli/sums_options.h"

namespace quillet::cli {
namespace {

// Reads "true", "1", "yes", "false", "0" or "no" in any letter case.
std::optional<bool> ParseBool(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "true" || lower == "1" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "no") return false;
  return std::nullopt;
}

// Reads a whole number from 1 to kMaxCount written in decimal digits only.
std::optional<unsigned> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > kMaxCount) return std::nullopt;
  return value;
}

// The value of --help that asks for every option and examples.
constexpr std::string_view kFullHelp = "full";

// True for a word that would be read as an option rather than as a value.
bool LooksLikeOption(std::string_view word) {
  return word.size() > 1 && word.front() == '-';
}

// One left-to-right pass over the arguments. Every step either consumes its
// words or returns the message of the first error.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, std::string_view programName,
         const PathEnvironment& env)
      : args_(args), programName_(programName), env_(env) {}

  ParseResult Run() {
    std::optional<std::string> error;
    for (next_ = 0; next_ < args_.size() && !error;) {
      const std::string& word = args_[next_++];
      if (!optionsEnded_ && word == "--") {
        optionsEnded_ = true;
      } else if (!optionsEnded_ && LooksLikeOption(word)) {
        error = Option(word);
      } else {
        error = Positional(word);
      }
    }
    // Help asked for before the first error wins over it.
    if (help_ && fullHelp_) return HelpRequested{FullHelpText(programName_, command_), ""};
    if (help_) {
      return HelpRequested{HelpText(programName_, command_), FullHelpNote(programName_, command_)};
    }
    if (error) return ParseFailure{*error};
    if (!command_) return ParseFailure{ExpectedCommand()};

    const std::string resolved = ResolvePathArgument(path_.value_or("."), env_);
    (*command_ == Command::Sign ? cli_.Sign.Path : cli_.Validate.Path) = resolved;
    if (auto bad = CheckChoices(cli_, *command_)) return ParseFailure{*bad};
    if (Given("hashSecret") && Given("hashSecretFile")) {
      return ParseFailure{"--hashSecret and --hashSecretFile cannot be used together"};
    }
    if (auto bad = CheckSumsOptions(
            cli_, *command_, [this](std::string_view name) { return Given(name); },
            path_.has_value())) {
      return ParseFailure{*bad};
    }
    return Parsed{cli_, *command_};
  }

 private:
  std::optional<std::string> Option(const std::string& word) {
    const bool isLong = word.rfind("--", 0) == 0;
    const std::string_view body = std::string_view(word).substr(isLong ? 2 : 1);
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    std::optional<std::string_view> attached;
    if (eq != std::string_view::npos) attached = body.substr(eq + 1);

    const std::vector<const OptionSpec*> visible = VisibleOptions(command_);
    const OptionSpec* option = nullptr;
    for (const OptionSpec* candidate : visible) {
      const bool matches = isLong ? candidate->name == name
                                  : name.size() == 1 && candidate->shortName == name.front();
      if (matches) {
        option = candidate;
        break;
      }
    }
    // Only the name is quoted: whatever follows "=" may be a secret.
    const std::string written = (isLong ? "--" : "-") + std::string(name);
    if (option == nullptr) {
      // A single letter is one edit from "-h" whatever it is: the driver's
      // note says what exists instead.
      if (!isLong && name.size() == 1) return "unknown flag " + written;
      return WithSuggestions("unknown flag " + written, written, Spellings(visible));
    }

    const std::string longName = "--" + std::string(option->name);
    switch (option->kind) {
      case OptionKind::Help:
      case OptionKind::Bool: {
        bool value = true;
        if (option->kind == OptionKind::Help && attached == kFullHelp) {
          help_ = true;
          fullHelp_ = true;
          return std::nullopt;
        }
        if (attached) {
          const std::optional<bool> parsed = ParseBool(*attached);
          if (!parsed) {
            return longName + ": bool value must be true, 1, yes, false, 0 or no but got " +
                   Quote(*attached);
          }
          value = *parsed;
        }
        if (option->kind == OptionKind::Help) {
          help_ = value;
        } else {
          *option->flag(cli_) = value;
        }
        return std::nullopt;
      }
      case OptionKind::Text:
      case OptionKind::Choice: {
        std::string value;
        if (auto missing = TakeValue(longName, attached, value)) return missing;
        *option->text(cli_) = std::move(value);
        given_.push_back(option->name);
        return std::nullopt;
      }
      case OptionKind::Count: {
        std::string value;
        if (auto missing = TakeValue(longName, attached, value)) return missing;
        const std::optional<unsigned> count = ParseCount(value);
        if (!count) {
          return longName + ": value must be a whole number from 1 to " +
                 std::to_string(kMaxCount) + " but got " + Quote(value);
        }
        *option->count(cli_) = *count;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The value of an option that takes one: attached with "=", or the next
  // word unless that reads as an option. Returns the error when there is none.
  std::optional<std::string> TakeValue(const std::string& longName,
                                       std::optional<std::string_view> attached,
                                       std::string& value) {
    if (attached) {
      value = std::string(*attached);
    } else if (next_ < args_.size() && !LooksLikeOption(args_[next_])) {
      value = args_[next_++];
    } else if (next_ < args_.size()) {
      // The next word is never quoted: it may be the value meant for a
      // secret, written without "=".
      return longName + ": missing value (a value that begins with \"-\" must be written as " +
             longName + "=VALUE)";
    } else {
      return longName + ": missing value";
    }
    return std::nullopt;
  }

  std::optional<std::string> Positional(const std::string& word) {
    if (!command_) {
      if (word == "sign") {
        command_ = Command::Sign;
      } else if (word == "validate") {
        command_ = Command::Validate;
      } else {
        return Unexpected(word);
      }
      return std::nullopt;
    }
    if (path_) return Unexpected(word);
    path_ = word;
    return std::nullopt;
  }

  static std::string Unexpected(const std::string& word) {
    return WithSuggestions("unexpected argument " + word, word, CommandNames());
  }

  static std::string ExpectedCommand() {
    std::string names;
    for (const std::string& name : CommandNames()) {
      if (!names.empty()) names += ",  ";
      names += '"' + name + '"';
    }
    return "expected one of " + names;
  }

  const std::vector<std::string>& args_;
  std::string_view programName_;
  const PathEnvironment& env_;

  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  bool help_ = false;
  bool fullHelp_ = false;  // --help=full
  std::optional<Command> command_;
  std::optional<std::string> path_;
  Cli cli_;
  std::vector<std::string_view> given_;  // the text options given, by name

  bool Given(std::string_view name) const {
    return std::find(given_.begin(), given_.end(), name) != given_.end();
  }
};

}  // namespace

ParseResult Parse(const std::vector<std::string>& args, std::string_view programName,
                  const PathEnvironment& env) {
  ParseResult result = Parser(args, programName, env).Run();
  if (auto* failure = std::get_if<ParseFailure>(&result)) {
    failure->message = MaskSecrets(std::move(failure->message), args);
  }
  return result;
}

}  // namespace quillet::cli
