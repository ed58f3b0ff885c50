#pragma once

// The text of one signature, kept inside its record: a digest of up to 256
// bits in hexadecimal (64 characters) needs no allocation of its own, which
// halves what a SHA256 signature costs. Longer texts (SHA512, or whatever a
// manifest holds) go to the heap.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace quillet::sigio {

// A signature's text: an owned, copyable string of any length, held inline
// up to kInline characters. Reads as a std::string_view.
class SigText {
 public:
  // The longest text held without an allocation.
  static constexpr std::size_t kInline = 64;

  // The empty text.
  SigText() noexcept : inline_{} {}
  SigText(std::string_view text) : inline_{} { Assign(text); }
  SigText(const std::string& text) : SigText(std::string_view(text)) {}
  SigText(const char* text) : SigText(std::string_view(text)) {}
  SigText(const SigText& other) : SigText(other.view()) {}
  SigText(SigText&& other) noexcept;
  SigText& operator=(const SigText& other);
  SigText& operator=(SigText&& other) noexcept;
  SigText& operator=(std::string_view text) { return *this = SigText(text); }
  SigText& operator=(const std::string& text) { return *this = SigText(text); }
  SigText& operator=(const char* text) { return *this = SigText(text); }
  ~SigText() { Release(); }

  // The text.
  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }
  // A copy of the text as a std::string.
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return size_ <= kInline ? inline_ : heap_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  friend bool operator==(const SigText& a, const SigText& b) { return a.view() == b.view(); }
  friend bool operator==(const SigText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SigText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SigText& a, const char* b) { return a.view() == b; }

 private:
  // Copies `text` into this empty (released) object.
  void Assign(std::string_view text);
  // Takes the text of `other` into this empty (released) object, leaving
  // `other` empty.
  void TakeFrom(SigText& other) noexcept;
  // Gives back the heap copy, if any, leaving the empty text.
  void Release() noexcept;

  union {
    char inline_[kInline];
    char* heap_;
  };
  std::size_t size_ = 0;
};

// Writes the text (for test messages).
inline std::ostream& operator<<(std::ostream& out, const SigText& text) {
  return out << text.view();
}

// The text followed by `b`, as a std::string.
inline std::string operator+(const std::string& a, const SigText& b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b.view();
  return out;
}

}  // namespace quillet::sigio
