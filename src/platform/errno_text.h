#pragma once

// How a failed system call is told in a message, on POSIX systems.

#include <cstring>
#include <string>

namespace quillet::platform {

// "<op> <path>: <the system's text for err>", e.g. "open a.txt: No such
// file or directory".
inline std::string ErrnoText(const char* op, const std::string& path, int err) {
  std::string text = op;
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(err);
  return text;
}

}  // namespace quillet::platform
