#pragma once

// Lays out tab-separated cells in left-aligned, padded columns. Text is
// buffered until Flush. Within a line every tab ends a cell; the text after
// the last tab is the trailing cell, written unpadded. Consecutive lines that
// all have a cell in a column form a column block (for later columns, within
// one block of the column before); a column's width in its block is the
// larger of the minimum width and its widest cell plus the padding, counted in
// Unicode code points. Only tab and line feed are special.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

class TabWriter {
 public:
  struct Settings {
    std::size_t minWidth = 0;
    std::size_t tabWidth = 8;  // has no effect with a space as pad character
    std::size_t padding = 0;
    char padChar = ' ';
  };

  explicit TabWriter(Settings settings) : settings_(settings) {}

  // Buffers text; nothing is laid out before Flush.
  void Write(std::string_view text) { buffer_.append(text); }

  // Lays out everything written since the last Flush and returns it.
  std::string Flush();

 private:
  Settings settings_;
  std::string buffer_;
};

}  // namespace quillet
