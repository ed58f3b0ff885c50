/*
 * Lays out TabWriter's table in two passes without holding it: Measure widens each column to fit
 * every row, then AppendLine pads each cell to that width.
 */
#include "util/uniform_table.h"

#include <algorithm>

#include "util/unicode.h"

namespace quillet {

UniformTable::UniformTable(TabWriter::Settings settings, std::size_t columns)
    : settings_(settings), widths_(columns, settings.minWidth) {}

void UniformTable::Measure(const std::vector<std::string_view>& cells) {
  for (std::size_t k = 0; k < widths_.size() && k < cells.size(); ++k) {
    // Widths count code points, not display columns: with minWidth 10 and padding 2, a
    // 12-code-point cell widens its column to 14.
    widths_[k] = std::max(widths_[k], unicode::CodePointCount(cells[k]) + settings_.padding);
  }
}

void UniformTable::AppendLine(std::string& out, const std::vector<std::string_view>& cells,
                              std::string_view trailing) const {
  for (std::size_t k = 0; k < widths_.size() && k < cells.size(); ++k) {
    out.append(cells[k]);
    const std::size_t used = unicode::CodePointCount(cells[k]);
    if (widths_[k] > used) out.append(widths_[k] - used, settings_.padChar);
  }
  out.append(trailing);
  out += '\n';
}

}  // namespace quillet
