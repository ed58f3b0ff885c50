// Fuzzes the tab-aligned writer. The first four bytes choose the settings
// (minimum width, padding, tab width, pad character), the fifth where the
// text is cut in two; the rest is the text.
//
// Properties:
// - the output has exactly as many line feeds as the text;
// - writing the text in two pieces gives the same output as in one;
// - with a pad character that the text does not contain, each output line
//   is the line's cells in order, each tab-ended cell followed by at least
//   `padding` pad characters and filling at least `minWidth` code points,
//   the trailing cell unpadded; the lines of a column block (consecutive
//   lines that all have a cell in that column) end the column at the same
//   place; and in every column block some cell is followed by exactly
//   `padding` pads, unless the minimum width rules the block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/tabwriter.h"
#include "util/unicode.h"

namespace {

using quillet::TabWriter;
using quillet::fuzz::Check;
using quillet::fuzz::Fail;

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(at, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// One laid-out tab-ended cell. Pads after an empty cell merge with those of
// the cells before it, so a cell's own pads are known only when the next
// cell (or the trailing one) is not empty, or the cell is the last one.
struct Cell {
  std::size_t used = 0;                // code points of the cell's text
  std::optional<std::size_t> pads;     // pad characters after it, when known
  std::optional<std::size_t> end;      // column where its pads end, when known
};

// Reads an output line back as the input line's cells, each followed by a
// run of pad characters (which the input does not contain).
std::vector<Cell> ReadLine(std::string_view in, std::string_view out,
                           const TabWriter::Settings& s) {
  const std::vector<std::string_view> cells = Split(in, '\t');
  const std::size_t tabbed = cells.size() - 1;
  std::vector<Cell> laid(tabbed);
  std::size_t pos = 0;     // in bytes
  std::size_t column = 0;  // in code points
  for (std::size_t k = 0; k < tabbed;) {
    Check(out.substr(pos, cells[k].size()) == cells[k], "cells are written unchanged, in order");
    pos += cells[k].size();
    // Cells k..m share one run of pads: every cell after k in it is empty.
    std::size_t m = k;
    while (m + 1 < tabbed && cells[m + 1].empty()) ++m;
    std::size_t run = 0;
    while (pos < out.size() && out[pos] == s.padChar) {
      ++pos;
      ++run;
    }
    std::size_t least = 0;  // what the cells of the run need at the very least
    for (std::size_t j = k; j <= m; ++j) {
      laid[j].used = quillet::unicode::CodePointCount(cells[j]);
      least += std::max(s.padding, s.minWidth > laid[j].used ? s.minWidth - laid[j].used : 0);
      column += laid[j].used;
    }
    Check(run >= least, "every cell has its padding and fills the minimum width");
    column += run;
    if (m == k) laid[k].pads = run;
    laid[m].end = column;
    k = m + 1;
  }
  Check(out.substr(pos) == cells.back(), "the trailing cell ends the line unpadded");
  return laid;
}

void CheckLayout(std::string_view in, std::string_view out, const TabWriter::Settings& s) {
  const std::vector<std::string_view> inLines = Split(in, '\n');
  const std::vector<std::string_view> outLines = Split(out, '\n');
  Check(inLines.size() == outLines.size(), "as many lines out as in");
  std::vector<std::vector<Cell>> lines;
  for (std::size_t i = 0; i < inLines.size(); ++i) {
    lines.push_back(ReadLine(inLines[i], outLines[i], s));
  }
  // A column block of column k: a run of consecutive lines with a cell in column k.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t k = 0; k < lines[i].size(); ++k) {
      if (i > 0 && lines[i - 1].size() > k) continue;  // not the block's first line
      std::optional<std::size_t> end;    // where the column ends, as far as seen
      std::optional<std::size_t> width;  // the column's width, as far as seen
      bool allKnown = true;
      bool tight = false;
      for (std::size_t j = i; j < lines.size() && lines[j].size() > k; ++j) {
        const Cell& cell = lines[j][k];
        if (cell.end) {
          if (end && *end != *cell.end) Fail("the lines of a column block align");
          end = cell.end;
        }
        if (!cell.pads) {
          allKnown = false;
          continue;
        }
        const std::size_t w = cell.used + *cell.pads;
        if (width && *width != w) Fail("a column block has one width");
        width = w;
        tight = tight || *cell.pads == s.padding || w == s.minWidth;
      }
      Check(!allKnown || tight, "a column block is as narrow as its widest cell allows");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static constexpr char kPads[] = {' ', '.', '\t', '\r'};
  TabWriter::Settings settings;
  settings.minWidth = data[0] % 24;
  settings.padding = data[1] % 8;
  settings.tabWidth = data[2] % 9;
  settings.padChar = kPads[data[3] % 4];
  const std::string_view text = quillet::fuzz::AsText(data + 5, size - 5);

  TabWriter whole(settings);
  whole.Write(text);
  const std::string out = whole.Flush();

  const std::size_t cut = data[4] * text.size() / 255;
  TabWriter pieces(settings);
  pieces.Write(text.substr(0, cut));
  pieces.Write(text.substr(cut));
  Check(pieces.Flush() == out, "two pieces lay out like one");

  Check(std::count(out.begin(), out.end(), '\n') == std::count(text.begin(), text.end(), '\n'),
        "as many line feeds out as in");
  Check(whole.Flush().empty(), "a second flush has nothing left");

  if (settings.padChar != '\t' && text.find(settings.padChar) == std::string_view::npos) {
    CheckLayout(text, out, settings);
  }
  return 0;
}
