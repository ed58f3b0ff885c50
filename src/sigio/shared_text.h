#pragma once

// A text that many records hold alike (a run's reference, its algorithm's
// name), kept once and shared instead of copied into each record.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quillet::sigio {

// An immutable text shared by every copy: copying one costs no memory. Reads
// like a std::string; assigning a new text makes a new shared one.
class SharedText {
 public:
  // The empty text (nothing is allocated).
  SharedText() = default;
  SharedText(std::string text);
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  // The text, recently made texts reused: when the same text was made by
  // this thread a short while ago, its shared copy (decoding a manifest
  // meets the same reference and algorithm name in every signature).
  static SharedText Interned(std::string text);

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

 private:
  std::shared_ptr<const std::string> text_;
};

// Writes the text (for test messages).
inline std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out << text.str();
}

}  // namespace quillet::sigio
