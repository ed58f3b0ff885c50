#pragma once

// A table whose lines all have the same number of tab-ended cells, laid
// out exactly as TabWriter lays it out (one column block per column), but
// written row by row once the column widths are known: measure every row
// first, then write them, so that the whole table is never held in memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/tabwriter.h"

namespace quillet {

class UniformTable {
 public:
  // `columns` tab-ended cells per line, with TabWriter's settings (a space
  // or another non-tab pad character).
  UniformTable(TabWriter::Settings settings, std::size_t columns);

  // Takes one line's tab-ended cells into the column widths.
  void Measure(const std::vector<std::string_view>& cells);

  // Appends one line to `out`: each cell padded to its column's width, then
  // `trailing` unpadded and a line feed.
  void AppendLine(std::string& out, const std::vector<std::string_view>& cells,
                  std::string_view trailing) const;

 private:
  TabWriter::Settings settings_;
  std::vector<std::size_t> widths_;
};

}  // namespace quillet
