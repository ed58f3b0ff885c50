#pragma once

// Names and user text made safe to write into a line for people: a file, or
// a console line.

#include <string>
#include <string_view>

namespace quillet::printable {

// `path` with every control character written as "\x" and two upper-case
// hexadecimal digits per byte, so that a name cannot end a line, start a
// new entry, shift a column or send a terminal a command: U+0000 to U+001F
// and U+007F (one byte, "\x0A"), and U+0080 to U+009F (their two UTF-8
// bytes, "\xC2\x9B"). Every other byte stays as it is, bytes that are not
// valid UTF-8 included.
std::string EscapeControls(std::string_view path);

}  // namespace quillet::printable
