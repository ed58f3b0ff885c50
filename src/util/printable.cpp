/*
 * Escapes control characters one byte at a time, for example a line feed becomes "\x0A".
 */
#include "util/printable.h"

namespace quillet::printable {

std::string EscapeControls(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  const auto escape = [&out](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
      continue;
    }
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < path.size()) {
      const auto next = static_cast<unsigned char>(path[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        escape(byte);
        escape(next);
        // Skips the second byte, which has already been escaped, so it is not copied a second
        // time.
        ++i;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

}  // namespace quillet::printable
