/*
 * Parses checksum-list text into ListedFile records. ReadList splits the text into lines, drops
 * one trailing carriage return, skips blank and '#' lines and hands each remaining line to
 * ReadLine. ReadLine picks the tagged or untagged form and takes the digest from the tag, from the
 * hex length or from the caller's digestName. It then unescapes the path when the line began with
 * a backslash. The first bad line ends the whole read with an error naming its line number.
 */
#include "sums/list_reader.h"

#include <optional>

#include "sums/algorithms.h"

namespace quillet::sums {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(std::string_view text) {
  // Empty text is not hex, so an empty first word or an empty digest after ") = " fails here.
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsHex(c)) return false;
  }
  return true;
}

bool IsTagChar(char c) {
  // Hex digits are tag characters too, so one scan reads the first word of either form.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == '_';
}

// The names joined for a message: "A", "A or B", "A, B or C".
std::string OneOf(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// The name of an escaped line: "\\", "\n" and "\r" undone; any other
// backslash makes the line malformed.
std::optional<std::string> Unescape(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    // A backslash as the last character has nothing to escape, so the name is malformed.
    if (i + 1 == name.size()) return std::nullopt;
    const char next = name[++i];
    if (next == '\\') {
      out += '\\';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

Error LineError(std::size_t line, const std::string& what) {
  return Error::Failure("line " + std::to_string(line) + ": " + what);
}

const std::string kMalformed =
    "not a checksum line (\"<hex>  <path>\" or \"<NAME> (<path>) = <hex>\")";

// One line that is neither empty nor a comment.
Result<ListedFile> ReadLine(std::string_view s, std::size_t number, std::string_view digestName) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // The escape marker may follow leading blanks and comes before the tag or hex.
  const bool escaped = i < s.size() && s[i] == '\\';
  if (escaped) ++i;

  std::size_t end = i;
  while (end < s.size() && IsTagChar(s[end])) ++end;
  const std::string_view token = s.substr(i, end - i);
  std::size_t after = end;
  while (after < s.size() && s[after] == ' ') ++after;

  ListedFile file;
  file.line = number;
  std::string_view name;
  std::string_view hex;
  // No digest's name is all hexadecimal, so a hexadecimal first word is a
  // digest and a name after it may begin with "(".
  if (!token.empty() && !AllHex(token) && after < s.size() && s[after] == '(') {
    // "<NAME> (<path>) = <hex>": the path ends at the last ") = ".
    const std::size_t close = s.rfind(") = ");
    // rfind takes the last ") = ", so a path that itself contains ") = " still parses whole.
    if (close == std::string_view::npos || close <= after) return LineError(number, kMalformed);
    // The path lies between the '(' and the close, so "SHA1 (a b) = 0a…" gives "a b".
    name = s.substr(after + 1, close - after - 1);
    hex = s.substr(close + 4);
    if (!AllHex(hex)) return LineError(number, kMalformed);
    const std::optional<std::string_view> digest = DigestOfTag(token);
    if (!digest) {
      return LineError(number, std::string(token) + " is not a digest quillet can check");
    }
    // The tag alone decides the digest, and the hex length must match it exactly.
    if (HexDigitsOf(*digest) != hex.size()) {
      return LineError(number, "a " + std::string(*digest) + " digest has " +
                                   std::to_string(HexDigitsOf(*digest)) +
                                   " hexadecimal digits, not " + std::to_string(hex.size()));
    }
    file.digest = std::string(*digest);
  } else {
    // "<hex>  <path>" or "<hex> *<path>" (or one blank, as some tools write).
    if (!AllHex(token) || end >= s.size() || s[end] != ' ') return LineError(number, kMalformed);
    hex = token;
    std::size_t start = end + 1;
    // At most one more blank or '*' is skipped. "<hex>  a" and "<hex> *a" name "a", while three
    // blanks leave the name " a".
    if (start < s.size() && (s[start] == ' ' || s[start] == '*')) ++start;
    name = s.substr(start);
    const std::vector<std::string_view> fits = DigestsWithHexDigits(hex.size());
    if (fits.empty()) {
      return LineError(number, "a digest of " + std::to_string(hex.size()) +
                                   " hexadecimal digits is none that quillet can check");
    }
    // A given digestName is used even when the length fits only one digest, but it must have that
    // length.
    if (!digestName.empty()) {
      if (HexDigitsOf(digestName) != hex.size()) {
        return LineError(number, "a " + std::string(digestName) + " digest has " +
                                     std::to_string(HexDigitsOf(digestName)) +
                                     " hexadecimal digits, not " + std::to_string(hex.size()));
      }
      file.digest = std::string(digestName);
    } else if (fits.size() > 1) {
      return LineError(number, "a digest of " + std::to_string(hex.size()) +
                                   " hexadecimal digits may be " + OneOf(fits) +
                                   ": name it with --hash");
    } else {
      file.digest = std::string(fits.front());
    }
  }
  // An escaped line whose name is empty is rejected before unescaping.
  if (name.empty()) return LineError(number, "the line names no file");
  if (escaped) {
    std::optional<std::string> plain = Unescape(name);
    if (!plain)
      return LineError(number, "a backslash in the name stands for none of \\\\, \\n and \\r");
    file.path = std::move(*plain);
  } else {
    file.path = std::string(name);
  }
  // The expected digest is stored in lower case whatever case the list used.
  file.hex = LowerHex(hex);
  return file;
}

}  // namespace

Result<std::vector<ListedFile>> ReadList(std::string_view text, std::string_view digestName) {
  std::vector<ListedFile> files;
  std::size_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After the last line, pos passes the end, so a text ending in a line feed yields no extra
    // empty line.
    pos = end + 1;
    ++number;
    // Only one carriage return is dropped, and only just before the line feed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    // '#' marks a comment only as the first non-blank character.
    if (first == line.size() || line[first] == '#') continue;
    Result<ListedFile> file = ReadLine(line, number, digestName);
    if (!file.ok()) return file.error();
    files.push_back(std::move(file).value());
  }
  // Text holding only blanks and comments is an error, not an empty list.
  if (files.empty()) return Error::Failure("the list names no file");
  return files;
}

}  // namespace quillet::sums
