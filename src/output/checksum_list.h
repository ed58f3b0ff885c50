#pragma once

// A signed tree written as a checksum list that sha256sum -c, md5sum -c and
// rhash -c read.

#include <cstddef>
#include <string>
#include <string_view>

#include "sigio/records.h"
#include "sums/line.h"

namespace quillet::output {

// A list's text, how many files it names and how many signed files it
// leaves out (those without a digest: entries without content, files that
// could not be read).
struct WrittenList {
  std::string text;
  std::size_t files = 0;
  std::size_t leftOut = 0;
};

// One line per file of the signed record `info` that has a digest, in the
// report's order, its path relative to `listFolder` (an absolute, clean
// path: the folder the list is written to) where one can be made, else
// absolute. The digest name is the record's algorithm.
WrittenList ChecksumList(const sigio::SignInfo& info, std::string_view listFolder,
                         sums::Format format);

}  // namespace quillet::output
