/*
 * Checks every visible choice option of a command against its allowed values and builds the error
 * message for the first value not allowed.
 */
#include "cli/choices.h"

#include <algorithm>

#include "cli/options.h"
#include "cli/quote.h"

namespace quillet::cli {

std::optional<std::string> CheckChoices(Cli cli, Command command) {
  for (const OptionSpec* option : VisibleOptions(command)) {
    if (option->kind != OptionKind::Choice) continue;
    const std::string& value = *option->text(cli);
    std::vector<std::string> allowed = AllowedValues(*option);
    // The match is exact, so letter case counts: "sha256" does not match "SHA256".
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) continue;
    // Sorting affects only the message, which lists the values as "a","b" with no spaces.
    std::sort(allowed.begin(), allowed.end());
    std::string list;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      if (i > 0) list += ',';
      list += '"' + allowed[i] + '"';
    }
    return "--" + std::string(option->name) + " must be one of " + list + " but got " +
           Quote(value);
  }
  return std::nullopt;
}

}  // namespace quillet::cli
