#pragma once

// Reading a checksum list made by any of the common tools: GNU lines
// ("<hex>  <path>", "<hex> *<path>") and BSD-style tagged lines
// ("<NAME> (<path>) = <hex>"), escaped names included.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillet::sums {

// One file a list names.
struct ListedFile {
  std::size_t line = 0;  // its line number, from 1
  std::string digest;    // the digest's name (MD5, SHA256, SHA3-256, …)
  std::string path;      // as the list names it, unescaped
  std::string hex;       // the expected digest, in lower case
  bool operator==(const ListedFile&) const = default;
};

// Every file `text` names, in list order. Empty lines and lines that begin
// with '#' are skipped, and a carriage return before a line feed is
// dropped. A tagged line's digest comes from its tag; an untagged line's
// from the length of its digest, or from `digestName` (when not empty) where
// that length fits more than one digest. A line that fits neither form, an
// unknown tag, a digest of the wrong length, an ambiguous length without
// `digestName`, and a list that names no file are errors; their message
// begins "line <n>: " where a line is at fault.
Result<std::vector<ListedFile>> ReadList(std::string_view text, std::string_view digestName);

}  // namespace quillet::sums
