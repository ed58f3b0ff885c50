#include "util/tabwriter.h"

#include <algorithm>
#include <vector>

#include "util/unicode.h"

namespace quillet {

// A column block of column k covers a run of lines that all have a cell in
// column k, inside one block of column k-1. Since every line with a cell in
// column k also has one in column k-1, that is simply a maximal run of
// consecutive lines with more than k tab-ended cells. So one pass over the
// lines, with one open block per column, finds every block and its width;
// a second pass writes the cells. Both passes are linear in the text and
// nothing recurses.

namespace {

// Widths of the cells of one line, and the line's end.
struct LineScan {
  std::vector<std::size_t> cellWidths;  // tab-ended cells only
  std::size_t end = 0;                  // index of the line feed or text size
};

// Scans the line that starts at `begin`: widths of its tab-ended cells.
void ScanLine(std::string_view text, std::size_t begin, LineScan& scan) {
  scan.cellWidths.clear();
  std::size_t cellBegin = begin;
  std::size_t i = begin;
  for (; i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] == '\t') {
      scan.cellWidths.push_back(unicode::CodePointCount(text.substr(cellBegin, i - cellBegin)));
      cellBegin = i + 1;
    }
  }
  scan.end = i;
}

}  // namespace

std::string TabWriter::Flush() {
  const std::string_view text = buffer_;
  const std::size_t padding = settings_.padding;
  const bool padWithTabs = settings_.padChar == '\t';

  // Pass 1: every tab-ended cell gets the index of its block; every block
  // its width. open[k] is the block of column k that the previous line left
  // open.
  std::vector<std::size_t> blockWidths;
  std::vector<std::size_t> cellBlocks;
  std::vector<std::size_t> open;
  LineScan scan;
  for (std::size_t pos = 0; pos < text.size();) {
    ScanLine(text, pos, scan);
    const std::size_t cells = scan.cellWidths.size();
    if (open.size() > cells) open.resize(cells);  // columns this line lacks end their blocks
    for (std::size_t k = 0; k < cells; ++k) {
      if (k == open.size()) {
        open.push_back(blockWidths.size());
        blockWidths.push_back(settings_.minWidth);
      }
      std::size_t& width = blockWidths[open[k]];
      width = std::max(width, scan.cellWidths[k] + padding);
      cellBlocks.push_back(open[k]);
    }
    pos = scan.end + 1;  // past the line feed (or past the end)
  }
  if (padWithTabs) {
    // Tab padding aligns on tab stops: a column covers whole tab widths.
    for (std::size_t& width : blockWidths) {
      if (settings_.tabWidth > 0)
        width = (width + settings_.tabWidth - 1) / settings_.tabWidth * settings_.tabWidth;
    }
  }

  // Pass 2: write the cells, padded to their block's width.
  std::string out;
  out.reserve(text.size() + cellBlocks.size() * (settings_.minWidth + padding));
  std::size_t cellIndex = 0;
  std::size_t cellBegin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out.append(text.substr(cellBegin, i + 1 - cellBegin));  // trailing cell and line feed
      cellBegin = i + 1;
    } else if (c == '\t') {
      const std::string_view cell = text.substr(cellBegin, i - cellBegin);
      const std::size_t width = blockWidths[cellBlocks[cellIndex++]];
      const std::size_t used = unicode::CodePointCount(cell);
      out.append(cell);
      if (padWithTabs) {
        if (settings_.tabWidth > 0 && width > used) {
          out.append((width - used + settings_.tabWidth - 1) / settings_.tabWidth, '\t');
        }
      } else if (width > used) {
        out.append(width - used, settings_.padChar);
      }
      cellBegin = i + 1;
    }
  }
  out.append(text.substr(cellBegin));  // a last line without a line feed

  buffer_.clear();
  return out;
}

}  // namespace quillet
