#pragma once

// Wiping secrets from memory once they are no longer needed.

#include <cstddef>
#include <string>

namespace quillet {

// Overwrites the whole of `text`'s buffer (its capacity, not only its
// current size) with zero bytes, in a way the compiler cannot leave out,
// and leaves it empty; the buffer itself stays with `text`.
template <class Allocator>
void Wipe(std::basic_string<char, std::char_traits<char>, Allocator>& text) {
  text.resize(text.capacity());
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  text.clear();
}

}  // namespace quillet
