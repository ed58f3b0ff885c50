/*
 * Implements SigText's copies, moves and storage. Texts of up to 64 characters sit in the inline
 * buffer; longer ones sit in a heap array, owned whenever size_ exceeds kInline.
 */
#include "sigio/sig_text.h"

#include <cstring>

namespace quillet::sigio {

SigText::SigText(SigText&& other) noexcept : inline_{} {
  TakeFrom(other);
}

SigText& SigText::operator=(const SigText& other) {
  // Copying into a temporary and then moving it in leaves this text unchanged if the allocation
  // throws.
  if (this != &other) *this = SigText(other);
  return *this;
}

SigText& SigText::operator=(SigText&& other) noexcept {
  if (this == &other) return *this;
  Release();
  TakeFrom(other);
  return *this;
}

void SigText::TakeFrom(SigText& other) noexcept {
  size_ = other.size_;
  if (size_ <= kInline) {
    std::memcpy(inline_, other.inline_, size_);
  } else {
    heap_ = other.heap_;
  }
  other.size_ = 0;
}

void SigText::Assign(std::string_view text) {
  if (text.size() <= kInline) {
    if (!text.empty()) std::memcpy(inline_, text.data(), text.size());
  } else {
    heap_ = new char[text.size()];
    std::memcpy(heap_, text.data(), text.size());
  }
  size_ = text.size();
}

void SigText::Release() noexcept {
  // The size alone tells which union member is live.
  if (size_ > kInline) delete[] heap_;
  size_ = 0;
}

}  // namespace quillet::sigio
