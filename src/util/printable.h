#pragma once

// Paths made safe to write into a line-oriented file for people.

#include <string>
#include <string_view>

namespace quillet::printable {

// `path` with every control character (U+0000 to U+001F, U+007F) written as
// "\x" and two upper-case hexadecimal digits, so that a name cannot end a
// line, start a new entry or shift a column; every other byte as it is.
std::string EscapeControls(std::string_view path);

}  // namespace quillet::printable
