/*
 * Builds shared texts, storing nothing for the empty one. Interned keeps a per-thread ring of four
 * recent texts, so equal texts read in a row share one allocation.
 */
#include "sigio/shared_text.h"

#include <array>
#include <cstddef>
#include <utility>

namespace quillet::sigio {

SharedText::SharedText(std::string text)
    : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}

SharedText SharedText::Interned(std::string text) {
  // A few of the texts this thread made last, the newest first.
  thread_local std::array<SharedText, 4> recent;
  thread_local std::size_t next = 0;
  for (const SharedText& made : recent) {
    // An empty text never matches here, since its pointer is null.
    if (made.text_ && *made.text_ == text) return made;
  }
  SharedText made(std::move(text));
  // The counter wraps by modulo, so the fifth new text replaces the slot the first took.
  recent[next++ % recent.size()] = made;
  return made;
}

const std::string& SharedText::str() const {
  static const std::string kEmpty;
  return text_ ? *text_ : kEmpty;
}

}  // namespace quillet::sigio
