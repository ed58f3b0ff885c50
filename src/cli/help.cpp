#include "cli/help.h"

#include "util/unicode.h"

namespace quillet::cli {
namespace {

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
  return {};
}

std::string_view Word(Command command) {
  return command == Command::Sign ? "sign" : "validate";
}

}  // namespace

std::string Wrap(std::string_view paragraph, std::size_t width) {
  std::string out;
  std::size_t lineWidth = 0;
  std::size_t pos = 0;
  while (pos < paragraph.size()) {
    if (paragraph[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = paragraph.find(' ', pos);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(pos, end - pos);
    const std::size_t wordWidth = unicode::CodePointCount(word);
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
  if (!command) {
    return "Usage: " + program + " <command>\n\nRun \"" + program +
           " --help\" for more information.\n";
  }
  const CommandHelp help = HelpOf(*command);
  return "Usage: " + program + " " + std::string(help.summary) + "\n\n" +
         Wrap(help.text, kHelpWidth) + "\n\nRun \"" + program + " " + std::string(Word(*command)) +
         " --help\" for more information.\n";
}

}  // namespace quillet::cli
