#pragma once

// What the fuzz targets share: a property check that stops the run so that
// libFuzzer keeps the input, and the splitting of one input into words.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::fuzz {

// Prints which property broke and aborts (libFuzzer saves the input as a crash).
[[noreturn]] inline void Fail(std::string_view what) {
  std::fprintf(stderr, "\nproperty broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Fails with `what` unless `holds`.
inline void Check(bool holds, std::string_view what) {
  if (!holds) Fail(what);
}

// The input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text split at every NUL byte; empty pieces stay, so "" gives one empty word.
inline std::vector<std::string> SplitAtNul(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t nul = text.find('\0', start);
    words.emplace_back(text.substr(start, nul - start));
    if (nul == std::string_view::npos) return words;
    start = nul + 1;
  }
}

}  // namespace quillet::fuzz
