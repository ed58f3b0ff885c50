#pragma once

// Explanations for people, kept apart from the console lines that scripts
// read: why a run failed, what an option did not do.

#include <string_view>

namespace quillet::diagnostics {

// Takes explanations; the driver writes each to standard error as one line
// "<program>: note: <text>", its control characters written as \xHH.
class Notes {
 public:
  virtual ~Notes() = default;
  // One explanation: a complete sentence without a line end.
  virtual void Note(std::string_view text) = 0;
};

}  // namespace quillet::diagnostics
