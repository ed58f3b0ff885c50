#include "cli/quote.h"

#include <cstdio>

#include "util/unicode.h"

namespace quillet::cli {
namespace {

// Code points shown as an escape: every control, format, separator,
// private-use and non-character code point that can be told without a full
// category table. Letters, marks, digits, punctuation and symbols stay.
bool Invisible(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == ' ') return false;
  if (unicode::IsSpace(c)) return true;  // non-ASCII blanks and line separators
  if (c == 0xAD || c == 0x61C || c == 0x180E || c == 0xFEFF) return true;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)) return true;
  if ((c >= 0x2060 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB)) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;     // private use
  if (c >= 0xF0000) return true;                   // private-use planes
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;     // non-characters
  if ((c & 0xFFFE) == 0xFFFE) return true;         // U+xxFFFE, U+xxFFFF
  if (c >= 0xE0000 && c <= 0xE007F) return true;  // tags
  return false;
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    const char32_t c = byte < 0x80 ? byte : unicode::DecodeAt(text, pos, length);
    if (byte >= 0x80 && length == 1) {  // not valid UTF-8
      AppendHex(out, "\\x", byte, 2);
      ++pos;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendHex(out, "\\x", static_cast<unsigned>(c), 2);
        } else if (Invisible(c)) {
          if (c < 0x10000) {
            AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
          } else {
            AppendHex(out, "\\U", static_cast<unsigned>(c), 8);
          }
        } else {
          out.append(text.substr(pos, length));
        }
    }
    pos += length;
  }
  out += '"';
  return out;
}

}  // namespace quillet::cli
