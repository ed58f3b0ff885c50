#pragma once

// The summary help shown for --help and -h.

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace quillet::cli {

// The help lines, each ended by a line feed: the usage line, then for a
// command its help text wrapped at 80 columns, then the pointer to --help.
std::string HelpText(std::string_view programName, std::optional<Command> command);

// What --help=full prints: the usage line, for a command its help text, then
// every option that may be written there (the global ones, and without a
// command those of each command), one to a line with its value, what it
// does, its allowed values and its default, and two examples of each
// command; made from the parser's declarations, wrapped at 80 columns.
std::string FullHelpText(std::string_view programName, std::optional<Command> command);

// The note that goes with the short help: where the full help is.
std::string FullHelpNote(std::string_view programName, std::optional<Command> command);

// `paragraph` broken at blanks into lines of at most `width` characters (a
// word longer than `width` stands alone on its line); no final line feed.
std::string Wrap(std::string_view paragraph, std::size_t width);

}  // namespace quillet::cli
