#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/output.h"

namespace quillet::testing {

// Records every console line (without its line feed) for assertions.
class CapturingOutput final : public diagnostics::Output {
 public:
  void Write(std::initializer_list<std::string_view> pieces) override {
    lines.push_back(diagnostics::JoinPieces(pieces));
  }
  // All lines, each followed by a line feed.
  std::string Text() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }

  std::vector<std::string> lines;
};

}  // namespace quillet::testing
