/*
 * Builds one checksum-list line from a digest name, its hex text and a path, in GNU or tagged
 * form. A path holding a backslash, line feed or carriage return is escaped first so the entry
 * stays on one line, and a leading backslash marks that the path must be unescaped when read.
 */
#include "sums/line.h"

#include "sums/algorithms.h"

namespace quillet::sums {
namespace {

bool NeedsEscaping(std::string_view path) {
  return path.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string Escaped(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (const char c : path) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Line(Format format, std::string_view digestName, std::string_view hex,
                 std::string_view path) {
  const bool escape = NeedsEscaping(path);
  const std::string name = escape ? Escaped(path) : std::string(path);
  // The marker goes first in both forms, before the hex or the tag.
  std::string line = escape ? "\\" : "";
  if (format == Format::Gnu) {
    line += LowerHex(hex);
    line += "  ";
    line += name;
  } else {
    line += digestName;
    line += " (";
    line += name;
    line += ") = ";
    line += LowerHex(hex);
  }
  line += '\n';
  return line;
}

}  // namespace quillet::sums
