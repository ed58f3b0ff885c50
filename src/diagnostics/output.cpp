/*
 * Joins a line's pieces and writes the line to standard output with its control characters
 * escaped.
 */
#include "diagnostics/output.h"

#include "platform/std_streams.h"
#include "util/printable.h"

namespace quillet::diagnostics {

std::string JoinPieces(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) {
    // The test is on the text so far. {"", "a"} gives "a", but {"a", ""} gives "a ".
    if (!line.empty()) line.push_back(' ');
    line.append(piece);
  }
  return line;
}

void StandardOutput::Write(std::initializer_list<std::string_view> pieces) {
  // Escaping runs before the line feed is added, so the line's own end stays a real line feed.
  std::string line = printable::EscapeControls(JoinPieces(pieces));
  line.push_back('\n');
  platform::WriteStdout(line);
}

}  // namespace quillet::diagnostics
