/*
 * Builds the short and full help texts from the command table and the option declarations.
 * HelpText gives a usage line, the command's text and a pointer to --help. FullHelpText adds the
 * options of each relevant scope, the examples and a closing note on how values are written.
 * OptionLine formats one option, and Hanging lays its description out at a fixed column. Both rely
 * on Wrap, which measures in code points rather than bytes, so text outside ASCII still lines up.
 */
#include "cli/help.h"

#include <vector>

#include "cli/options.h"
#include "util/unicode.h"

namespace quillet::cli {
namespace {

// Every wrapped paragraph fits in this many columns; Hanging subtracts its indent from it, so an
// indent must stay below 80.
constexpr std::size_t kHelpWidth = 80;

struct CommandHelp {
  std::string_view summary;  // the command word and its positional argument
  std::string_view text;
};

CommandHelp HelpOf(Command command) {
  switch (command) {
    case Command::Sign:
      return {"sign [<paths>]", "CRC or HASH file or directory."};
    case Command::Validate:
      return {"validate [<path>]", "Validate a file or directory from a manifest file"};
  }
  // Reached only for a value outside the enum, giving empty views.
  return {};
}

std::string_view Word(Command command) {
  // Any value other than Sign yields "validate".
  return command == Command::Sign ? "sign" : "validate";
}

// Where the description of an option starts on its line.
constexpr std::size_t kDescriptionColumn = 26;

// `text` wrapped to the help's width, the first line after `lead` (padded
// to `indent` columns, or alone on its line when longer) and every line
// after it indented by `indent` blanks.
std::string Hanging(std::string lead, std::string_view text, std::size_t indent) {
  std::string out = std::move(lead);
  // The +1 keeps at least one blank before the text: a 25-code-point lead gets one blank to reach
  // column 26, while a lead of 26 or more goes alone on its line.
  if (unicode::CodePointCount(out) + 1 > indent) {
    out += '\n';
    out.append(indent, ' ');
  } else {
    out.append(indent - unicode::CodePointCount(out), ' ');
  }
  const std::string wrapped = Wrap(text, kHelpWidth - indent);
  // Each line feed that Wrap put in is followed by the indent, so continuation lines start under
  // the description column.
  for (char c : wrapped) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out + "\n";
}

// One option's line: how it is written, what it does, its allowed values
// (the empty one left out) and its default.
std::string OptionLine(const OptionSpec& option) {
  std::string lead = "  --" + std::string(option.name);
  // With a short name the lead becomes "  -h, --help"; substr(2) drops the two blanks already put
  // before "--".
  if (option.shortName != '\0')
    lead = "  -" + std::string(1, option.shortName) + ", " + lead.substr(2);
  // An option that takes a value shows its placeholder, as "--jobs=N".
  if (!option.help.value.empty()) lead += "=" + std::string(option.help.value);
  std::string text(option.help.summary);
  if (option.kind == OptionKind::Choice) {
    std::string values;
    for (const std::string& value : AllowedValues(option)) {
      // Skips the empty value that a leading comma in the allowed list produces, such as the first
      // CRC entry.
      if (value.empty()) continue;
      if (!values.empty()) values += ", ";
      values += value;
    }
    // For sorttype this appends "; ORDER is one of Quillet, ZIR".
    text += "; " + std::string(option.help.value) + " is one of " + values;
  }
  // The default is shown in brackets, e.g. "[off]"; options without one show nothing.
  if (!option.help.fallback.empty()) text += " [" + std::string(option.help.fallback) + "]";
  return Hanging(lead, text, kDescriptionColumn);
}

// The options of `scope`, under a heading.
std::string OptionBlock(std::string_view heading, Scope scope) {
  std::string out = std::string(heading) + "\n";
  for (const OptionSpec& option : AllOptions()) {
    // Options come in declaration order, so reordering the declarations reorders the help.
    if (option.scope == scope) out += OptionLine(option);
  }
  return out;
}

// Two examples of `command`, as typed.
std::vector<std::string> Examples(std::string_view program, Command command) {
  const std::string p(program);
  if (command == Command::Sign) {
    return {p + " sign --hash=SHA256 /srv/data",
            p + " sign --crc=CRC-32 --manifest=data.json --exclude=build/ /srv/data"};
  }
  return {p + " validate /srv/data",
          p + " validate --manifest=data.json --diff=data-diff.txt /srv/data"};
}

std::string ExampleBlock(std::string_view program, std::optional<Command> command) {
  std::string out = "Examples:\n";
  for (Command c : {Command::Sign, Command::Validate}) {
    // Without a command the examples of both commands are listed; with one, only its own.
    if (command && *command != c) continue;
    for (const std::string& line : Examples(program, c)) out += "  " + line + "\n";
  }
  return out;
}

}  // namespace

std::string Wrap(std::string_view paragraph, std::size_t width) {
  std::string out;
  std::size_t lineWidth = 0;
  std::size_t pos = 0;
  while (pos < paragraph.size()) {
    // Every blank is skipped here and words are rejoined with single blanks, so runs of blanks
    // collapse and leading or trailing blanks vanish.
    if (paragraph[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = paragraph.find(' ', pos);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(pos, end - pos);
    const std::size_t wordWidth = unicode::CodePointCount(word);
    // A word that does not fit starts a new line unless the line is still empty, so an overlong
    // word stands alone. At width 10, "ab cdefgh ij" gives "ab cdefgh" (2+1+6=9), then "ij" on a
    // new line, since 9+1+2=12 exceeds 10.
    if (lineWidth > 0 && lineWidth + 1 + wordWidth > width) {
      out += '\n';
      lineWidth = 0;
    } else if (lineWidth > 0) {
      out += ' ';
      ++lineWidth;
    }
    out += word;
    lineWidth += wordWidth;
    pos = end;
  }
  return out;
}

std::string HelpText(std::string_view programName, std::optional<Command> command) {
  const std::string program(programName);
  // Without a command the short help is only the usage line and the pointer to --help.
  if (!command) {
    return "Usage: " + program + " <command>\n\nRun \"" + program +
           " --help\" for more information.\n";
  }
  const CommandHelp help = HelpOf(*command);
  return "Usage: " + program + " " + std::string(help.summary) + "\n\n" +
         Wrap(help.text, kHelpWidth) + "\n\nRun \"" + program + " " + std::string(Word(*command)) +
         " --help\" for more information.\n";
}

std::string FullHelpText(std::string_view programName, std::optional<Command> command) {
  const std::string program(programName);
  std::string out;
  if (command) {
    const CommandHelp help = HelpOf(*command);
    out = "Usage: " + program + " [global options] " + std::string(help.summary) +
          " [options]\n\n" + Wrap(help.text, kHelpWidth) + "\n\n";
    // Only that command's scope is listed; the global block follows below for both cases.
    const Scope scope = *command == Command::Sign ? Scope::Sign : Scope::Validate;
    out += OptionBlock("Options (default in brackets):", scope) + "\n";
  } else {
    // Without a command, every command is listed with its text, and then the options of each
    // command scope.
    out = "Usage: " + program + " [global options] <command> [options] [PATH]\n\nCommands:\n";
    for (Command c : {Command::Sign, Command::Validate}) {
      const CommandHelp help = HelpOf(c);
      out += Hanging("  " + std::string(help.summary), help.text, kDescriptionColumn);
    }
    out += "\n" + OptionBlock("Options of sign (default in brackets):", Scope::Sign) + "\n" +
           OptionBlock("Options of validate:", Scope::Validate) + "\n";
  }
  // Global options appear in every full help, after any command-specific block.
  out += OptionBlock("Global options, before or after the command word:", Scope::Global) + "\n";
  out += ExampleBlock(program, command);
  out += "\n" +
         Wrap(
             "Values are written --name=VALUE or --name VALUE (a value that begins with - "
             "only with =). The version: " +
                 program + " --version. Everything else: man quillet.",
             kHelpWidth) +
         "\n";
  return out;
}

std::string FullHelpNote(std::string_view programName, std::optional<Command> command) {
  // Names the invocation to type, e.g. "quillet sign --help=full", or "quillet --help=full"
  // without a command.
  const std::string invocation =
      std::string(programName) + (command ? " " + std::string(Word(*command)) : std::string());
  return std::string(command ? "its options" : "every command's options") +
         ", with defaults, allowed values and examples: " + invocation + " --help=full";
}

}  // namespace quillet::cli
