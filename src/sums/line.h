#pragma once

// One line of a checksum list, in the two forms the common tools read.

#include <string>
#include <string_view>

namespace quillet::sums {

// How a checksum list writes its lines.
enum class Format {
  Gnu,  // "<hex>  <path>", as sha256sum and md5sum write
  Bsd,  // "<NAME> (<path>) = <hex>", as the tagged output of those tools
};

// The line for one file, with its line feed: the digest in lower case, the
// path as given. A path holding a backslash, a line feed or a carriage
// return is written with "\\", "\n" and "\r" in their place, and the line
// then begins with a backslash, as the GNU tools write and read it.
std::string Line(Format format, std::string_view digestName, std::string_view hex,
                 std::string_view path);

}  // namespace quillet::sums
