#include "cli/completion.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/version.h"

namespace quillet::cli {
namespace {

// The text options whose value is a file or folder name (the others take
// lists or seeds, where a file name would mislead).
bool NamesAFile(const OptionSpec& option) {
  if (option.kind != OptionKind::Text) return false;
  for (std::string_view name : {"manifest", "output", "diff", "sums", "json", "hashSecretFile",
                                "signingKey", "signingKeyPasswordFile", "publicKey"}) {
    if (option.name == name) return true;
  }
  return false;
}

// The non-empty words joined by `separator`.
std::string Joined(const std::vector<std::string>& words, char separator = ' ') {
  std::string out;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// Each command with its word, in declaration order.
std::vector<std::pair<Command, std::string>> Commands() {
  const std::vector<std::string>& names = CommandNames();
  return {{Command::Sign, names.at(0)}, {Command::Validate, names.at(1)}};
}

// The option spellings visible with `command` (none: before any command).
std::string SpellingsFor(std::optional<Command> command) {
  return Joined(Spellings(VisibleOptions(command)));
}

// An option's long spelling once, whatever scopes declare it.
std::vector<const OptionSpec*> Distinct() {
  std::vector<const OptionSpec*> out;
  for (const OptionSpec& option : AllOptions()) {
    bool seen = false;
    for (const OptionSpec* other : out) seen = seen || other->name == option.name;
    if (!seen) out.push_back(&option);
  }
  return out;
}

bool TakesValue(const OptionSpec& option) {
  return option.kind == OptionKind::Text || option.kind == OptionKind::Choice ||
         option.kind == OptionKind::Count;
}

// The allowed values of a choice option (every scope that declares it
// allows the same values).
std::string ValuesOf(const OptionSpec& option) {
  return Joined(AllowedValues(option));
}

// "--a|--b": the long spellings of the distinct options `keep` selects, as
// one pattern of a shell's case.
std::string Alternatives(bool (*keep)(const OptionSpec&)) {
  std::string out;
  for (const OptionSpec* option : Distinct()) {
    if (!keep(*option)) continue;
    if (!out.empty()) out += '|';
    out += "--" + std::string(option->name);
  }
  return out;
}

std::string Bash() {
  std::string s;
  s += "# bash completion for quillet.\n";
  s += "# Generated at build time from the parser's declarations; do not edit.\n\n";
  s += "_quillet_values() {\n  case $1 in\n";
  for (const OptionSpec* option : Distinct()) {
    if (option->kind == OptionKind::Choice) {
      s += "    --" + std::string(option->name) + ") QUILLET_VALUES=\"" + ValuesOf(*option) +
           "\" ;;\n";
    }
  }
  s += "    " + Alternatives(NamesAFile) + ") QUILLET_VALUES=@files ;;\n";
  s += "    *) QUILLET_VALUES=@none ;;\n  esac\n}\n\n";

  s += "_quillet() {\n";
  s += "  local cur=${COMP_WORDS[COMP_CWORD]} prev= opt= prefix= cmd= i\n";
  s += "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n";
  s += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  s += "    case ${COMP_WORDS[i]} in " + Joined(CommandNames(), '|') +
       ") cmd=${COMP_WORDS[i]}; break ;; esac\n";
  s += "  done\n";
  s += "  # \"--name=value\": one word, or three where = breaks words.\n";
  s += "  if [[ $cur == = ]]; then opt=$prev; cur=\n";
  s += "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then opt=${COMP_WORDS[COMP_CWORD-2]}\n";
  s += "  elif [[ $cur == --*=* ]]; then opt=${cur%%=*}; prefix=$opt=; cur=${cur#*=}\n";
  s += "  else case $prev in " + Alternatives(TakesValue) + ") opt=$prev ;; esac\n";
  s += "  fi\n";
  s += "  if [[ -n $opt ]]; then\n";
  s += "    local QUILLET_VALUES\n";
  s += "    _quillet_values \"$opt\"\n";
  s += "    case $QUILLET_VALUES in\n";
  s += "      @files) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
  s += "      @none) COMPREPLY=() ;;\n";
  s += "      *) COMPREPLY=($(compgen -W \"$QUILLET_VALUES\" -- \"$cur\")) ;;\n";
  s += "    esac\n";
  s += "    [[ -n $prefix ]] && COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n";
  s += "    return 0\n";
  s += "  fi\n";
  s += "  if [[ $cur == -* ]]; then\n";
  s += "    case $cmd in\n";
  for (const auto& [command, word] : Commands()) {
    s += "      " + word + ") COMPREPLY=($(compgen -W \"" + SpellingsFor(command) +
         "\" -- \"$cur\")) ;;\n";
  }
  s += "      *) COMPREPLY=($(compgen -W \"" + SpellingsFor(std::nullopt) + "\" -- \"$cur\")) ;;\n";
  s += "    esac\n";
  // The version is asked for alone, as the first word.
  s += "    [[ -z $cmd ]] && ((COMP_CWORD == 1)) && COMPREPLY+=($(compgen -W \"" +
       std::string(kVersionOption) + "\" -- \"$cur\"))\n";
  s += "  elif [[ -z $cmd ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"" + Joined(CommandNames()) + "\" -- \"$cur\"))\n";
  s += "  else\n";
  s += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  s += "  fi\n";
  s += "  return 0\n";
  s += "}\n\n";
  s += "complete -o bashdefault -o default -F _quillet quillet\n";
  return s;
}

std::string Zsh() {
  std::string s;
  s += "#compdef quillet\n";
  s += "# zsh completion for quillet.\n";
  s += "# Generated at build time from the parser's declarations; do not edit.\n\n";
  s += "local cur=${words[CURRENT]} prev=${words[CURRENT-1]} cmd= opt= w\n";
  s += "for w in ${words[2,CURRENT-1]}; do\n";
  s += "  case $w in (" + Joined(CommandNames(), '|') + ") cmd=$w; break ;; esac\n";
  s += "done\n";
  s += "if [[ $cur == --*=* ]]; then\n";
  s += "  opt=${cur%%=*}\n";
  s += "  compset -P '*='\n";
  s += "else\n";
  s += "  case $prev in (" + Alternatives(TakesValue) + ") opt=$prev ;; esac\n";
  s += "fi\n";
  s += "if [[ -n $opt ]]; then\n";
  s += "  case $opt in\n";
  for (const OptionSpec* option : Distinct()) {
    if (option->kind != OptionKind::Choice) continue;
    s += "    (--" + std::string(option->name) + ") compadd -- " + ValuesOf(*option) + " ;;\n";
  }
  s += "    (" + Alternatives(NamesAFile) + ") _files ;;\n";
  s += "  esac\n";
  s += "  return\n";
  s += "fi\n";
  s += "if [[ $cur == -* ]]; then\n";
  s += "  case $cmd in\n";
  for (const auto& [command, word] : Commands()) {
    s += "    (" + word + ") compadd -- " + SpellingsFor(command) + " ;;\n";
  }
  s += "    (*) compadd -- " + SpellingsFor(std::nullopt) + " ;;\n";
  s += "  esac\n";
  s += "  [[ -z $cmd ]] && (( CURRENT == 2 )) && compadd -- " + std::string(kVersionOption) + "\n";
  s += "elif [[ -z $cmd ]]; then\n";
  s += "  compadd -- " + Joined(CommandNames()) + "\n";
  s += "else\n";
  s += "  _files\n";
  s += "fi\n";
  return s;
}

}  // namespace

std::string CompletionScript(Shell shell) {
  return shell == Shell::Bash ? Bash() : Zsh();
}

}  // namespace quillet::cli
