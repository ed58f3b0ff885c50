#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::diagnostics {

// Joins the pieces of one console line: a blank goes before every piece that
// follows non-empty text, whatever the pieces begin or end with. Byte-wise:
// no trimming, escaping or re-encoding.
std::string JoinPieces(std::initializer_list<std::string_view> pieces);

// The console line writer that every printing module is handed.
class Output {
 public:
  virtual ~Output() = default;
  // Writes the pieces of one line, joined by JoinPieces, and a line feed.
  virtual void Write(std::initializer_list<std::string_view> pieces) = 0;
};

// Keeps each line written to it, its pieces joined by JoinPieces, for
// another thread or process to write out later in its place.
class LineBuffer final : public Output {
 public:
  void Write(std::initializer_list<std::string_view> pieces) override {
    lines.push_back(JoinPieces(pieces));
  }
  std::vector<std::string> lines;
};

// Writes each line to standard output with one unbuffered write, its
// control characters written as \xHH (printable::EscapeControls): a name
// or a user's text cannot end the line early, forge another one or send
// the terminal a command. A line without them keeps its bytes.
class StandardOutput final : public Output {
 public:
  void Write(std::initializer_list<std::string_view> pieces) override;
};

}  // namespace quillet::diagnostics
