// Control characters of every kind are written as \xHH, one escape per
// byte; nothing else changes, bytes that are not valid UTF-8 included.

#include "util/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::printable {
namespace {

TEST(EscapeControls, WritesEveryControlCharacterAsItsBytesAndNothingElse) {
  struct Row {
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {"plain name.txt", "plain name.txt"},
      {"", ""},
      {"x\nSUCCESS - Validation Successful\ny", "x\\x0ASUCCESS - Validation Successful\\x0Ay"},
      {"a\r\n\tb", "a\\x0D\\x0A\\x09b"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
      {"del\x7f", "del\\x7F"},
      // U+0080, U+009B (a terminal's one-byte CSI) and U+009F: their two bytes.
      {"\xc2\x80|\xc2\x9b"
       "2J|\xc2\x9f",
       "\\xC2\\x80|\\xC2\\x9B2J|\\xC2\\x9F"},
      // U+00A0 and U+00E9 are no control characters; C2 at the end or before
      // an ASCII byte, and lone bytes 80..9F, are not UTF-8: kept.
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
      {"end\xc2", "end\xc2"},
      {"\xc2"
       "A\x9b\x80\xff",
       "\xc2"
       "A\x9b\x80\xff"},
      // Names in other scripts keep their bytes.
      {"Übersicht/日本語.txt", "Übersicht/日本語.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(EscapeControls(row.text), row.escaped);
  }
}

}  // namespace
}  // namespace quillet::printable
