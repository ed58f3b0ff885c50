/*
 * Works out the program name used in messages, and formats an error message behind a "name: error:
 * " prefix with every later line indented to sit under the message text.
 */
#include <string>

#include "cli/cli.h"
#include "util/paths.h"
#include "util/unicode.h"

namespace quillet::cli {

std::string ProgramName(std::string_view invocationPath) {
  // An empty invocation path falls back to the fixed name.
  if (invocationPath.empty()) return "quillet";
  return paths::Base(invocationPath);
}

std::string ErrorLine(std::string_view programName, std::string_view message) {
  const std::string prefix = std::string(programName) + ": error: ";
  const std::string indent(unicode::CodePointCount(prefix), ' ');
  std::string out = prefix;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = message.find('\n', start);
    const std::string_view line = message.substr(start, end - start);
    // Blank lines stay empty, so "a\n\nb" keeps a bare middle line; a message ending in a line
    // feed yields a final empty line.
    if (start > 0 && !line.empty()) out += indent;
    out += line;
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quillet::cli
