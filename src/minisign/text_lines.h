#pragma once

// The lines of minisign's small text files.

#include <string_view>
#include <vector>

namespace quillet::minisign {

// The lines of `text`, each without its line end (LF or CR LF); a last
// empty line (after a final line feed) is dropped.
std::vector<std::string_view> LinesOf(std::string_view text);

}  // namespace quillet::minisign
