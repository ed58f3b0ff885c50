/*
 * These tests check TabWriter, which splits each line at tabs and gives a column one width across
 * each run of consecutive lines that have a cell in it. The width is the widest cell's code-point
 * count plus padding, but never less than the minimum width. Layout feeds text to a fresh writer,
 * either whole or in fixed-size chunks, and returns what Flush lays out. Fixed cases are checked
 * whole and in several chunk sizes. ReferenceLayout recomputes the same layout by recursion over
 * columns, so random tables can be compared against it.
 */
#include "util/tabwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/unicode.h"

namespace quillet {
namespace {

// Feeds `text` to a fresh writer in pieces of `chunk` bytes (0: one piece).
std::string Layout(const TabWriter::Settings& settings, const std::string& text,
                   std::size_t chunk = 0) {
  // A fresh writer per call keeps widths from earlier text out of the result.
  TabWriter writer(settings);
  if (chunk == 0) {
    writer.Write(text);
  } else {
    // Chunks may cut a multi-byte character or a "\r\n" in half, and the output must not change.
    // The last chunk may be shorter than `chunk`.
    for (std::size_t i = 0; i < text.size(); i += chunk) writer.Write(text.substr(i, chunk));
  }
  return writer.Flush();
}

// Dots make padding visible in the expectations.
constexpr TabWriter::Settings kDots{0, 8, 1, '.'};

// `name` is only a trace label for the case.
struct LayoutCase {
  const char* name;
  TabWriter::Settings settings;
  std::string input;
  std::string expected;
};

// In "one block", column 0 has width max(0, 1+1, 2+1) = 3, giving "a.." and "aa.". Column 1 has
// width max(3+1, 1+1) = 4, giving "bbb." and "b...". The trailing cells "c" and "cc" are never
// padded.
TEST(TabWriterTest, LaysOutColumnBlocks) {
  const std::vector<LayoutCase> cases = {
      {"empty text", kDots, "", ""},
      {"one block", kDots, "a\tbbb\tc\naa\tb\tcc\n", "a..bbb.c\naa.b...cc\n"},
      {"trailing cells never widen a column", kDots, "a\tlong trailing text\nbb\tc\n",
       "a..long trailing text\nbb.c\n"},
      {"a shorter line ends the block of a later column", kDots, "a\tb\tx\naaaa\tx\na\tbbbbb\tx\n",
       "a....b.x\naaaa.x\na....bbbbb.x\n"},
      {"a line without tabs ends every block", kDots, "aaa\tx\nno tabs\nb\tx\n",
       "aaa.x\nno tabs\nb.x\n"},
      {"an empty line ends every block", kDots, "aaa\tx\n\nb\tx\n", "aaa.x\n\nb.x\n"},
      {"inner blocks stay inside their outer block", kDots,
       "a\tb\tc\nxxxxxx\na\tbbbb\tc\nd\te\tf\n", "a.b.c\nxxxxxx\na.bbbb.c\nd.e....f\n"},
      {"blocks of later columns may start on later lines", kDots, "a\tx\nbb\tcc\tx\nc\td\tx\n",
       "a..x\nbb.cc.x\nc..d..x\n"},
      {"empty cells are padded like others", {3, 8, 1, '.'}, "\ta\n\t\tb\n", "...a\n......b\n"},
      {"minimum width wins over narrow cells", {10, 5, 2, ' '}, "ab\tc\n", "ab        c\n"},
      {"padding is added to the widest cell",
       {10, 5, 2, ' '},
       "abcdefghij\tc\nx\ty\n",
       "abcdefghij  c\nx           y\n"},
      {"non-ASCII cells count code points", kDots, "\xC3\xA9\tx\nab\tx\n", "\xC3\xA9..x\nab.x\n"},
      {"wide characters count one each", kDots, "\xE6\x97\xA5\xE6\x9C\xAC\tx\nabc\tx\n",
       "\xE6\x97\xA5\xE6\x9C\xAC..x\nabc.x\n"},
      {"invalid UTF-8 bytes count one each", kDots, "\xFF\xFE\tx\n\xC3\tx\nabc\tx\n",
       "\xFF\xFE..x\n\xC3...x\nabc.x\n"},
      {"carriage return is part of its cell", kDots, "a\r\tx\r\nabc\tx\n", "a\r..x\r\nabc.x\n"},
      {"vertical tab and form feed are ordinary", kDots, "a\v\f\tx\nab\tx\n\fz\n",
       "a\v\f.x\nab..x\n\fz\n"},
      {"text after the last line feed is a last line", kDots, "a\tb\nccc\td", "a...b\nccc.d"},
      {"a last line may end in a tab", kDots, "a\tb\ncc\t", "a..b\ncc."},
      {"text without any line feed", kDots, "abc", "abc"},
      {"diff entry with two values",
       {10, 5, 2, ' '},
       "Expected\tX\nObtained\tYZ\n",
       "Expected  X\nObtained  YZ\n"},
      {"diff entry without an expected value",
       {10, 5, 2, ' '},
       "Expected\t \nObtained\tY\n",
       "Expected   \nObtained  Y\n"},
      {"tab padding reaches the next tab stop",
       {0, 4, 1, '\t'},
       "a\tb\nabcd\tc\nab\tc\n",
       "a\t\tb\nabcd\tc\nab\t\tc\n"},
  };
  // Every case must come out the same whole and cut into pieces of 1, 2, 3 and 7 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Layout(c.settings, c.input), c.expected);
    for (std::size_t chunk : {1, 2, 3, 7}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      EXPECT_EQ(Layout(c.settings, c.input, chunk), c.expected);
    }
  }
}

// After a Flush the writer starts empty. "a\tb" gets width 2, not the 5 that "aaaa" needed before.
TEST(TabWriterTest, FlushEmptiesTheBuffer) {
  TabWriter writer(kDots);
  writer.Write("aaaa\tb\n");
  EXPECT_EQ(writer.Flush(), "aaaa.b\n");
  EXPECT_EQ(writer.Flush(), "");
  // Widths of earlier text do not carry over.
  writer.Write("a\tb\n");
  EXPECT_EQ(writer.Flush(), "a.b\n");
}

// Column 0 has width max(10, 5 + 2) = 10. Column 1 has width 20 + 2 = 22 because of the one wide
// cell at row 50000, and that widens every row of the single block. Each row is 10 + 22 + 5 bytes
// ("name\n"), so 37 bytes.
TEST(TabWriterTest, LargeTableTakesWidthsFromAllRows) {
  TabWriter writer({10, 5, 2, ' '});
  const std::size_t rows = 100000;
  for (std::size_t i = 0; i < rows; ++i) {
    writer.Write(std::to_string(i) + "\t" + (i == rows / 2 ? std::string(20, 'w') : "s") +
                 "\tname\n");
  }
  const std::string out = writer.Flush();
  // Every row: a 10-wide first column, a 22-wide second one, then the name.
  EXPECT_EQ(out.size(), rows * (10 + 22 + 5));
  const std::string narrow = "s" + std::string(21, ' ') + "name\n";
  EXPECT_EQ(out.substr(0, 37), "0" + std::string(9, ' ') + narrow);
  // Row 50000 starts at byte 37 × 50000, since every row has the same length.
  EXPECT_EQ(out.substr(37 * (rows / 2), 37),
            "50000" + std::string(5, ' ') + std::string(20, 'w') + "  name\n");
  EXPECT_EQ(out.substr(out.size() - 37), "99999" + std::string(5, ' ') + narrow);
}

// The layout written the classic way: for each column, find its blocks
// among the lines of the enclosing block, size them, recurse into the next
// column. Used to cross-check the writer on random tables.
class ReferenceLayout {
 public:
  // The text is split at every '\n'. The cells are the pieces before each tab, and `trailing` is
  // what follows the last tab. `feed` records whether a line feed ended the line, so text without
  // a final one is rebuilt as it was. A text ending in '\n' yields a last empty Line without a
  // feed, which adds nothing.
  ReferenceLayout(const TabWriter::Settings& settings, const std::string& text)
      : settings_(settings) {
    std::size_t begin = 0;
    while (true) {
      std::size_t end = text.find('\n', begin);
      Line line;
      // When no '\n' remains, end is npos and substr takes the rest of the text.
      std::string body = text.substr(begin, end == std::string::npos ? end : end - begin);
      std::size_t cellBegin = 0;
      for (std::size_t tab; (tab = body.find('\t', cellBegin)) != std::string::npos;
           cellBegin = tab + 1) {
        line.cells.push_back(body.substr(cellBegin, tab - cellBegin));
      }
      line.trailing = body.substr(cellBegin);
      line.feed = end != std::string::npos;
      // Format fills every width. Any line with a cell in column c+1 also has one in column c, so
      // the recursion reaches it.
      line.widths.resize(line.cells.size());
      lines_.push_back(line);
      if (end == std::string::npos) break;
      begin = end + 1;
    }
    Format(0, 0, lines_.size());
  }

  // Each cell is padded with padChar up to its column width. Width is at least the cell's
  // code-point count, so the pad count never goes negative.
  std::string Text() const {
    std::string out;
    for (const Line& line : lines_) {
      for (std::size_t k = 0; k < line.cells.size(); ++k) {
        out += line.cells[k];
        out.append(line.widths[k] - unicode::CodePointCount(line.cells[k]), settings_.padChar);
      }
      out += line.trailing;
      if (line.feed) out += '\n';
    }
    return out;
  }

 private:
  struct Line {
    std::vector<std::string> cells;
    std::vector<std::size_t> widths;
    std::string trailing;
    bool feed = false;
  };

  // Within [line0, line1), each maximal run of consecutive lines with a cell in `column` gets one
  // width. The recursion into the next column stays inside that run, so inner blocks never cross
  // an outer block's end.
  void Format(std::size_t column, std::size_t line0, std::size_t line1) {
    for (std::size_t i = line0; i < line1;) {
      // A line too short for this column ends the current run.
      if (lines_[i].cells.size() <= column) {
        ++i;
        continue;
      }
      std::size_t j = i;
      std::size_t width = settings_.minWidth;
      for (; j < line1 && lines_[j].cells.size() > column; ++j) {
        width =
            std::max(width, unicode::CodePointCount(lines_[j].cells[column]) + settings_.padding);
      }
      for (std::size_t k = i; k < j; ++k) lines_[k].widths[column] = width;
      Format(column + 1, i, j);
      i = j;
    }
  }

  TabWriter::Settings settings_;
  std::vector<Line> lines_;
};

// The fixed seed makes any failing table reproducible. The pieces include empty cells, multi-byte
// and invalid bytes, a space and a '\r'.
TEST(TabWriterTest, MatchesRecursiveLayoutOnRandomTables) {
  const std::vector<std::string> pieces = {"",     "a",   "bb", "cccc", "\xC3\xA9", "\xE6\x97\xA5",
                                           "\xFF", "x y", "\r"};
  std::mt19937 random(20240307);
  // The range is inclusive: pick(n) returns 0 through n.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  for (int round = 0; round < 300; ++round) {
    // Minimum width ranges over 0–6 and padding over 0–3, so padding 0 is also tested.
    const TabWriter::Settings settings{pick(6), 8, pick(3), '.'};
    std::string text;
    const std::size_t lines = pick(25);
    for (std::size_t l = 0; l < lines; ++l) {
      const std::size_t cells = pick(4);
      // pieces.size() - 1 keeps the inclusive pick inside the vector.
      for (std::size_t c = 0; c < cells; ++c) text += pieces[pick(pieces.size() - 1)] + "\t";
      text += pieces[pick(pieces.size() - 1)];
      // Only the last line may lack its '\n', about half the time, to cover text that ends without
      // a feed.
      if (l + 1 < lines || pick(1) == 0) text += "\n";
    }
    // PrintToString escapes the control and non-ASCII bytes, so the trace shows the failing table
    // readably.
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::string expected = ReferenceLayout(settings, text).Text();
    EXPECT_EQ(Layout(settings, text), expected);
    // One random chunk size from 1 to 6 per round also checks the writer when input is split.
    EXPECT_EQ(Layout(settings, text, 1 + pick(5)), expected);
  }
}

}  // namespace
}  // namespace quillet
